/*
 * Asks a caller for name and password before there is a call, and either matches them against the
 * password file or signs up a new caller. Run makes up to kLoginTries tries through OneTry, which
 * may hand over to SignUp. A lost line or an unanswered prompt throws LoginEnded from inside the
 * wait, and Run turns it into the result's end. The prompts share one console, one waiter and one
 * answer deadline, which StartPrompt sets anew for each question.
 */
#include "board/call/login.h"

#include <poll.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "board/call/call_waiter.h"
#include "board/users/caller_rights.h"
#include "board/users/password_file.h"
#include "board/users/password_hash.h"
#include "board/users/user_file.h"
#include "board/wait/end_signals.h"
#include "board/wait/outside_news.h"
#include "board/wait/waiter.h"

namespace board {

namespace {

using SteadyClock = std::chrono::steady_clock;

// One byte short of the record's name field; AskName adds it back for the zero that ends the typed
// text.
constexpr int kLongestName = static_cast<int>(sizeof(UserRecord::name)) - 1;
constexpr uint32_t kFirstPauseMs = 1000;

// Leaves the login from wherever it waits: a prompt, a pause, a lock.
struct LoginEnded {
  LoginEnd end;
};

// The login's waiter: every wait ends the login at once on a hang-up,
// SIGHUP or SIGTERM.
class LoginWaiter : public Waiter {
 public:
  LoginWaiter(Connection& connection, Console& console) : connection_(connection), console_(console) {}

  Woke Fds(pollfd* fds, int count, int mostMs) override {
    NoteOutsideNews();
    return WatchedPoll(fds, count, mostMs, [this] { return Watch(); });
  }

  void Sleep(uint32_t ms) override {
    NoteOutsideNews();
    console_.Flush();
    auto start = SteadyClock::now();
    for (;;) {
      EndNow();
      // Measured from the start, not added up from slices, because a signal can cut a poll short:
      // of 1000 ms with 300 gone, 700 are left, whatever the number of polls.
      int left = static_cast<int>(ms) - MsSince(start);
      if (left <= 0) return;
      ::poll(nullptr, 0, std::min(left, kWatchSliceMs));  // a signal ends it early
    }
  }

  void EndNow() override {
    if (Watch()) throw LoginEnded{LoginEnd::kHungUp};
  }

  void Tell(const std::string& line) override {
    console_.Print("\r\n" + line + "\r\n");
    console_.Flush();
  }

 private:
  // Knows only the line and the end signals; the time limit for an answer is kept apart, in
  // Login::Watch.
  bool Watch() { return EndSignalArrived() || connection_.LineDown(); }
  Connection& connection_;
  Console& console_;
};

// Puts a waiter in force for a stretch (there is no call's yet), and the
// plain one back after.
class WaiterInForce {
 public:
  explicit WaiterInForce(Waiter& waiter) { SetCurrentWaiter(&waiter); }
  // The waiter in force before is not remembered, so one of these must not be nested inside
  // another.
  ~WaiterInForce() { SetCurrentWaiter(nullptr); }
  WaiterInForce(const WaiterInForce&) = delete;
  WaiterInForce& operator=(const WaiterInForce&) = delete;
};

// A password where it is typed, zeroed when it goes.
struct Secret {
  std::string text;
  // Runs on every way out of the scope, so a LoginEnded thrown at the second password prompt of a
  // sign-up still clears the first password.
  ~Secret() { ForgetPassword(text); }
};

std::string Trimmed(const char* typed) {
  std::string_view text(typed);
  size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  // Cuts blanks at the ends only: "  Ann Lee " has its first letter at 2 and its last at 8, so 7
  // characters are kept. Nothing but blanks gives an empty name, which OneTry takes as giving up.
  return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

// How one try ended.
enum class Try { kLoggedIn, kFailed, kGivenUp };

// The console's handlers hold this object's address and the waiter refers to its console, so a
// Login must stay where it was built. The LoginPlace is held by reference and must outlive it.
class Login {
 public:
  explicit Login(const LoginPlace& place)
      : config_(*place.config),
        place_(place),
        console_(*place.connection, place.console),
        waiter_(*place.connection, console_),
        passwords_(place.config->passwordFile),
        users_(place.config->userFile),
        answerBy_(SteadyClock::now() + std::chrono::seconds(place.config->loginSeconds)) {
    // The same exception as the waiter throws, so Run has one path for a lost line, whoever
    // notices it.
    console_.SetHangUp([] { throw LoginEnded{LoginEnd::kHungUp}; });
    // Between keys and at every key: a caller who keeps typing without
    // answering is let go as one who types nothing.
    console_.SetIdle([this] { Watch(); });
    console_.SetKeyHandler([this](uint16_t) {
      Watch();
      return false;
    });
  }

  LoginResult Run() {
    // Stands outside the try, so the waiter is still in force while the catch prints its goodbye.
    WaiterInForce inForce(waiter_);
    LoginResult result;
    try {
      console_.Print("\n" + config_.boardName + "\n\n");
      for (int tried = 1; tried <= kLoginTries && result.end != LoginEnd::kLoggedIn; ++tried) {
        // A try given up uses a turn as well, but brings no pause.
        Try outcome = OneTry(tried, result);
        if (outcome == Try::kLoggedIn) result.end = LoginEnd::kLoggedIn;
        // A pause after each failure, longer each time: 1, 2, 4 seconds.
        if (outcome == Try::kFailed) {
          console_.Print("Wrong name or password.\n\n");
          CurrentWaiter().Sleep(kFirstPauseMs << (tried - 1));
        }
      }
      if (result.end != LoginEnd::kLoggedIn) console_.Print("Goodbye.\n");
      console_.Flush();
    } catch (const LoginEnded& ended) {
      result.end = ended.end;
      // Only a silent caller may still be there to read a goodbye; after a hang-up nothing more is
      // printed.
      if (ended.end == LoginEnd::kSilent) {
        console_.Print("\nNo answer; goodbye.\n");
        console_.Flush();
      }
    }
    // Taken on both ways out, because this console goes away with the Login.
    result.afterCarriageReturn = console_.AfterCarriageReturn();
    return result;
  }

 private:
  const BoardConfig& config_;
  const LoginPlace& place_;
  Console console_;
  LoginWaiter waiter_;
  PasswordFile passwords_;
  UserFile users_;
  SteadyClock::time_point answerBy_;

  // The line is looked at before the time, so a caller who is gone counts as hung up even when his
  // time to answer has also run out.
  void Watch() {
    waiter_.EndNow();
    if (SteadyClock::now() >= answerBy_) throw LoginEnded{LoginEnd::kSilent};
  }
  void StartPrompt(const std::string& prompt) {
    console_.Print(prompt);
    // Each question gets the full loginSeconds, counted from its prompt; typing does not extend
    // it.
    answerBy_ = SteadyClock::now() + std::chrono::seconds(config_.loginSeconds);
  }
  std::string AskName() {
    char typed[kLongestName + 1] = {};
    StartPrompt("Name: ");
    console_.Input(typed, kLongestName, 0);
    return Trimmed(typed);
  }
  void AskPassword(const std::string& prompt, Secret& password) {
    char typed[kLongestPassword + 1] = {};
    StartPrompt(prompt);
    console_.InputHidden(typed, static_cast<int>(kLongestPassword));
    password.text = typed;
    // A plain memset on an array about to go out of scope could be optimized away; this one is
    // not.
    explicit_bzero(typed, sizeof typed);
  }
  bool AskYesNo(const std::string& prompt) {
    StartPrompt(prompt);
    return console_.Ask(0) != 0;
  }

  std::string From() const { return place_.address.empty() ? "" : " from " + place_.address; }
  // The reason goes to the log alone: Run shows the caller one wording for every failed try.
  void LogFailure(int tried, const std::string& name, const std::string& why) {
    place_.log("login failed for \"" + name + "\"" + From() + " (try " + std::to_string(tried) +
               " of " + std::to_string(kLoginTries) + "): " + why);
  }

  // Whether the user file holds a caller of this name (or it is the
  // sysop's, whom nobody may sign up as).
  bool KnownCaller(const std::string& name) {
    if (IsSysop(config_, name)) return true;
    UserRecord user{};
    uint16_t number = 0;
    bool found = false;
    std::string error;
    if (!users_.Find(name, user, number, found, error)) {
      place_.log(error);
      return true;  // unreadable: no sign-up over a caller who may be there
    }
    return found;
  }

  Try OneTry(int tried, LoginResult& result) {
    std::string name = AskName();
    if (name.empty()) return Try::kGivenUp;
    StoredPassword stored;
    bool found = false;
    // An error here is logged and then handled as a name without a password, so the try goes on.
    if (jam::Status status = passwords_.Find(name, stored, found); !status.ok()) {
      place_.log(status.message());
      found = false;
    }
    // Sign-up is offered only for a name neither file holds. A caller in the user file who has no
    // password goes on to the password prompt and fails there.
    if (!found && config_.signUp && !KnownCaller(name)) return SignUp(tried, name, result);

    Secret password;
    AskPassword("Password: ", password);
    if (!found) {
      SpendAPasswordCheck(password.text);
      LogFailure(tried, name, KnownCaller(name) ? "he has no password" : "no caller of that name");
      return Try::kFailed;
    }
    if (!PasswordMatches(password.text, stored.hash)) {
      LogFailure(tried, stored.name, "wrong password");
      return Try::kFailed;
    }
    // The call goes on with the name as the password file holds it, not as it was typed.
    result.name = stored.name;
    place_.log(stored.name + " logged in" + From());
    return Try::kLoggedIn;
  }

  // A refusal, two differing passwords, an unfit one or a storage error give the try up, without a
  // pause; only a name taken meanwhile counts as failed.
  Try SignUp(int tried, const std::string& name, LoginResult& result) {
    console_.Print("No caller named " + name + " is known here.\n");
    if (!AskYesNo("Sign up as a new caller [y/N]? ")) return Try::kGivenUp;
    Secret password, again;
    AskPassword("Choose a password: ", password);
    AskPassword("The same again: ", again);
    if (password.text != again.text) {
      console_.Print("The two passwords differ.\n\n");
      return Try::kGivenUp;
    }
    if (std::string fault = PasswordFault(password.text); !fault.empty()) {
      // toupper is defined only for EOF and the values of an unsigned char, hence the cast before
      // it.
      fault[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(fault[0])));
      console_.Print(fault + ".\n\n");
      return Try::kGivenUp;
    }
    std::string hash;
    bool taken = false;
    jam::Status status = HashPassword(password.text, hash);
    // KnownCaller looked before the prompts, and another call may have taken the name since; what
    // Add reports in taken decides.
    if (status.ok()) status = passwords_.Add(name, hash, taken);
    if (!status.ok()) {
      place_.log("sign-up of \"" + name + "\"" + From() + " failed: " + status.message());
      console_.Print("Signing up is not possible just now.\n\n");
      return Try::kGivenUp;
    }
    if (taken) {
      LogFailure(tried, name, "another call signed up under this name first");
      return Try::kFailed;
    }
    result.name = name;
    // Set only once the password is stored, and nowhere else.
    result.signedUp = true;
    place_.log(name + " signed up" + From());
    return Try::kLoggedIn;
  }
};

}  // namespace

LoginResult RunLogin(const LoginPlace& place) { return Login(place).Run(); }

}  // namespace board
