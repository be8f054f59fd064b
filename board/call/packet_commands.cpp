#include "board/call/packet_commands.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "board/call/call.h"
#include "board/call/call_command.h"
#include "board/call/packet_hand_over.h"
#include "board/call/unattended_call.h"
#include "board/config/board_text.h"
#include "board/config/command_usage.h"
#include "board/dos/dos_names.h"
#include "board/programs/command_line.h"
#include "board/programs/protocol_file.h"

namespace board {

namespace {

// The board's own protocol, the only one the door's protocol list shows in
// a command: its program is the board's hand-over, which writes the log
// line the door looks for where board.cfg's door counts a transfer by its
// log (Download=LOG) and answers 0 where it counts by the exit status.
constexpr char kHandOverKey = 'H';
constexpr char kHandOverProgram[] = "velquin-hand-over";
constexpr char kHandOverTable[] = "HANDOVER.PRO";
constexpr char kHandOverLog[] = "HANDOVER.LOG";
constexpr char kHandOverKeyword[] = "Handed over";

// The main menu's keys of the two commands.
constexpr char kCreateMailKey = 'D';
constexpr char kUploadMailKey = 'U';

ProtocolEntry HandOverProtocol() {
  ProtocolEntry entry;
  entry.name = "Velquin board: the command's own file";
  entry.key = kHandOverKey;
  entry.flags = kProtocolOffered;
  entry.logFile = kHandOverLog;
  entry.downloadCommand = std::string(kHandOverProgram) + " #";
  entry.efficiency = 100;
  entry.downloadKeyword = kHandOverKeyword;
  return entry;
}

// The key set the door's protocol list takes with the hand-over alone.
std::string HandOverKeys() { return {kHandOverKey, static_cast<char>(kHandOverKey - 'A' + 'a'), '-'}; }

std::string Joined(const std::vector<std::string>& lines) {
  std::string joined;
  for (const std::string& line : lines) {
    size_t start = line.find_first_not_of(" *");
    if (start == std::string::npos) continue;
    joined += (joined.empty() ? "" : " ") + line.substr(start);
  }
  return joined;
}

bool Holds(const std::vector<std::string>& lines, std::string_view text) {
  for (const std::string& line : lines)
    if (line.find(text) != std::string::npos) return true;
  return false;
}

const char* EndText(EndReason reason) {
  switch (reason) {
    case EndReason::kTimeUp: return "the caller's time ran out";
    case EndReason::kHangUp: return "the command was stopped (SIGHUP or SIGTERM)";
    default: return "the door ended the call";
  }
}

int Say(int status, const std::string& line) {
  std::fprintf(stderr, "velquin-board: %s\n", line.c_str());
  return status;
}

// What both commands share: the caller, the line, the hand-over's table
// and the door's lines on the way out.
class PacketCommand : public UnattendedCommand {
 public:
  explicit PacketCommand(char commandKey) : line_(commandKey, HandOverKeys(), kHandOverKey) {}
  ~PacketCommand() override {
    if (!tablePath_.empty()) std::remove(tablePath_.c_str());
  }

  Connection& Line() override { return line_; }

  jam::Status Prepare(Call& call) override {
    call_ = &call;
    config_ = &call.config;
    call.console.SetAnswerer([this](const Prompt& prompt) { return line_.Answer(prompt); });
    tablePath_ = NodeDirectory(call.config, call.node) + kHandOverTable;
    ProtocolRecord record = EncodeProtocol(HandOverProtocol());
    std::ofstream table(tablePath_, std::ios::binary | std::ios::trunc);
    table.write(reinterpret_cast<const char*>(record.data()), static_cast<std::streamsize>(record.size()));
    table.close();
    if (!table) return jam::Status::Error(tablePath_ + ": the command's protocol table cannot be written");
    call.files.ReadInstead(call.config.systemDirectory + "PROTOCOL.PRO", tablePath_);
    return jam::Status();
  }

 protected:
  // The call's line had to be ended by the board, or never reached the
  // command: the line for stderr; empty when the command ran.
  std::string Unfinished(EndReason reason) const {
    if (!line_.OffScript().empty()) return line_.OffScript();
    if (!line_.CommandStarted()) {
      std::string shown = Joined(line_.Lines());
      return reason != EndReason::kReturned ? EndText(reason)
                                            : "the door ended before its main menu" +
                                                  (shown.empty() ? std::string() : ": " + shown);
    }
    return {};
  }

  // A line the door showed, for the sysop's terminal or a file.
  std::string Shown(const std::string& line) const { return config_ ? ShownText(*config_, line) : line; }

  UnattendedCall line_;
  Call* call_ = nullptr;                  // while the call runs
  const BoardConfig* config_ = nullptr;   // the call's, which outlasts it
  std::string tablePath_;
};

class QwkCommand : public PacketCommand {
 public:
  explicit QwkCommand(std::string out) : PacketCommand(kCreateMailKey), out_(std::move(out)) {}

  const char* Name() const override { return "qwk"; }

  jam::Status Prepare(Call& call) override {
    call.programs.ownProtocol = [this](const std::vector<std::string>& words) { return HandOver(words); };
    return PacketCommand::Prepare(call);
  }

  int Finish(EndReason reason) override {
    if (reason == EndReason::kSetupError) return kExitFailed;  // said already
    std::vector<std::string> lines = line_.Lines();
    if (!handOverError_.empty())
      return Say(kExitFailed, "the packet could not be written: " + handOverError_ + "; nothing was stored");
    if (handedOver_) {
      // The door stores the delivery after the hand-over; it says when it
      // could not.
      if (Holds(lines, "could not be recorded"))
        return Say(kExitFailed, packetName_ + " written to " + OutName() + ", but " + Shown(Joined(lines)));
      return Say(kExitDone, packetName_ + " written to " + OutName() + " (" + std::to_string(bytes_) + " bytes)");
    }
    if (std::string why = Unfinished(reason); !why.empty()) return Say(kExitFailed, why + "; nothing was stored");
    if (reason != EndReason::kReturned) return Say(kExitFailed, std::string(EndText(reason)) + "; nothing was stored");
    if (Holds(lines, "no new mail")) return Say(kExitNoNewMail, "no new mail in the selected areas");
    std::string shown = Joined(lines);
    return Say(kExitFailed, (shown.empty() ? "no packet was made" : Shown(shown)) + "; nothing was stored");
  }

 private:
  std::string OutName() const { return out_ == kStandardStream ? "stdout" : out_; }

  // The door's protocol run: "velquin-hand-over PATH", PATH the packet.
  ProgramResult HandOver(const std::vector<std::string>& words) {
    if (words.size() != 2 || words[0] != kHandOverProgram) {
      call_->Log("qwk: no program of a command's call for: " + (words.empty() ? "" : words[0]));
      return ProgramResult{127, false};
    }
    std::string packet = ResolvePath(words[1]);
    packetName_ = words[1].substr(words[1].find_last_of("/\\") + 1);
    jam::Status written = HandOverPacket(packet, out_);
    if (!written.ok()) {
      handOverError_ = written.message();
      call_->Log("qwk: " + packetName_ + " not written: " + handOverError_);
      return ProgramResult{1, true};
    }
    handedOver_ = true;
    std::error_code ignored;
    bytes_ = static_cast<uint64_t>(std::filesystem::file_size(packet, ignored));
    call_->Log("qwk: " + packetName_ + " written to " + OutName());
    std::ofstream log(kHandOverLog, std::ios::trunc);
    log << kHandOverKeyword << " " << UpperCase(packetName_) << "\r\n";
    return ProgramResult{0, true};
  }

  std::string out_;
  bool handedOver_ = false;
  std::string handOverError_;
  std::string packetName_;
  uint64_t bytes_ = 0;
};

// A line of the door's that says a reply (or a whole packet) was not
// posted; "already posted" is no refusal: the reply stands in the base.
bool TellsRefusal(const std::string& line) {
  static constexpr std::string_view kMarks[] = {"{unposted}", "ERROR", " not handled", " not posted",
                                                " not read", "Cannot be selected", "Nothing uploaded",
                                                "Found in Upload Path"};
  if (line.find("Already Posted") != std::string::npos) return false;
  for (std::string_view mark : kMarks)
    if (line.find(mark) != std::string::npos) return true;
  return false;
}

class RepCommand : public PacketCommand {
 public:
  explicit RepCommand(std::string in) : PacketCommand(kUploadMailKey), in_(std::move(in)) {}

  const char* Name() const override { return "rep"; }

  jam::Status Prepare(Call& call) override {
    call.programs.ownUpload = [this](const std::string& directory) { return Upload(directory); };
    return PacketCommand::Prepare(call);
  }

  int Finish(EndReason reason) override {
    if (reason == EndReason::kSetupError) return kExitFailed;
    if (!uploadError_.empty()) return Say(kExitFailed, "the reply packet was not taken: " + uploadError_);
    if (std::string why = Unfinished(reason); !why.empty()) return Say(kExitFailed, why);
    std::vector<std::string> lines = line_.Lines();
    if (!uploaded_) {
      std::string shown = Joined(lines);
      return Say(kExitFailed, shown.empty() ? "the door took no reply packet" : Shown(shown));
    }
    bool refused = false;
    for (const std::string& line : lines) {
      std::printf("%s\n", Shown(line).c_str());
      refused = refused || TellsRefusal(line);
    }
    std::fflush(stdout);
    if (reason != EndReason::kReturned) return Say(kExitFailed, EndText(reason));
    if (refused) return Say(kExitRepliesRefused, "some replies were not posted");
    return kExitDone;
  }

 private:
  // The door's upload into its upload directory.
  int Upload(const std::string& directory) {
    std::string name;
    jam::Status taken = TakeReplyPacket(in_, AbsolutePath(directory), name);
    if (!taken.ok()) {
      uploadError_ = taken.message();
      call_->Log("rep: no reply packet taken: " + uploadError_);
      return 0;
    }
    call_->Log("rep: " + name + " taken from " + (in_ == kStandardStream ? "stdin" : in_));
    uploaded_ = true;
    line_.MarkStart();
    return 1;
  }

  std::string in_;
  bool uploaded_ = false;
  std::string uploadError_;
};

struct CommandWords {
  CallRequest request;
  std::string stream = kStandardStream;  // --out or --in
};

// Parses the words after the command's name; an error line when they do
// not make one command.
std::string ParseWords(const std::vector<std::string>& words, const char* streamOption, CommandWords& parsed) {
  CallRequest& request = parsed.request;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    auto value = [&](std::string& into) {
      if (i + 1 >= words.size() || IsOptionLike(words[i + 1])) return false;
      into = words[++i];
      return true;
    };
    if (word == "--user") {
      if (!value(request.userName)) return "--user needs a name";
      request.local = true;
    } else if (word == "--drop") {
      if (!value(request.dropFile)) return "--drop needs a file";
    } else if (word == streamOption) {
      if (!value(parsed.stream)) return std::string(streamOption) + " needs a file or -";
    } else if (word == "--node") {
      std::string number;
      if (!value(number)) return "--node needs a number";
      char* end = nullptr;
      long node = std::strtol(number.c_str(), &end, 10);
      if (*end != '\0' || node < 1 || node > 255) return "--node: not a number from 1 to 255: " + number;
      request.node = static_cast<int>(node);
    } else if (IsOptionLike(word)) {
      return "unknown option: " + word;
    } else if (request.configPath.empty()) {
      request.configPath = word;
    } else {
      return "one board.cfg at a time, not also " + word;
    }
  }
  if (request.configPath.empty()) return "no board.cfg given";
  if (request.local == !request.dropFile.empty()) return "give one of --user NAME and --drop FILE";
  if (!request.local && request.node != 0) return "--node is for --user; a drop file names its node";
  if (request.local && request.userName.empty()) return "--user needs a name";
  return {};
}

template <typename Command>
int RunPacketCommand(int argc, char** argv, const char* usage, const char* streamOption,
                     jam::Status (*checkStream)(const std::string&), const char* nothingDone) {
  std::vector<std::string> words(argv + 1, argv + argc);
  if (AsksForHelp(words)) return PrintHelp(usage);
  // A reader of stdout that has gone is a write that fails, not the end
  // of the board before it has put everything back.
  std::signal(SIGPIPE, SIG_IGN);
  CommandWords parsed;
  if (std::string problem = ParseWords(words, streamOption, parsed); !problem.empty())
    return UsageError(argv[0], problem, usage);
  // Before anything is built or taken: a packet with nowhere to go is never
  // made, so nothing is stored for it.
  if (jam::Status stream = checkStream(parsed.stream); !stream.ok())
    return Say(kExitFailed, stream.message() + nothingDone);
  // The call works in its node's directory: a file named from here is
  // named from here still.
  if (parsed.stream != kStandardStream) parsed.stream = std::filesystem::absolute(parsed.stream).string();
  Command command(parsed.stream);
  parsed.request.command = &command;
  return RunBoardCall(parsed.request);
}

}  // namespace

const char* QwkUsage() {
  return "usage: velquin-board qwk BOARD.CFG (--user NAME [--node N] | --drop DOOR32.SYS) [--out FILE | --out -]";
}

const char* RepUsage() {
  return "usage: velquin-board rep BOARD.CFG (--user NAME [--node N] | --drop DOOR32.SYS) [--in FILE | --in -]";
}

int RunQwkCommand(int argc, char** argv) {
  return RunPacketCommand<QwkCommand>(argc, argv, QwkUsage(), "--out", CheckPacketTarget, "; nothing was stored");
}

int RunRepCommand(int argc, char** argv) {
  return RunPacketCommand<RepCommand>(argc, argv, RepUsage(), "--in", CheckReplySource, "; nothing was posted");
}

}  // namespace board
