// The caller of a fault trial: a real local call that asks for one thing
// (the main menu, an upload, a packet) while a fault stands in its way, and
// what it met: how long he was left waiting without a word of what for,
// when he was served, or how fast the call ended once he hung up.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "tests/crash/crash_board.h"
#include "tests/harness/pty_call.h"

namespace crash {

enum class Ask { kMenu, kUpload, kPacking };

// What tells a caller what he waits for: a wait's notice, the refusal of a
// node that posts.
inline const std::vector<std::string> kWaitNotices = {"Waiting for another", "Other node is uploading"};

struct CallerReport {
  bool served = false;       // he had what he asked for, or a plain answer, and left by Back
  bool hungUp = false;       // he hung up once told what he waited for
  bool ended = false;        // the call ended (after the hang-up, or by itself)
  int exitStatus = -1;
  double untoldMs = 0;       // the longest he waited with nothing shown and nothing told
  Clock::time_point called;  // when he called
  Clock::time_point asked;   // when he asked (pressed the key, or called)
  Clock::time_point servedAt, hungUpAt, endedAt;
  bool storedPointers = false;  // a packet reached him and he had its pointers stored
  bool refused = false;         // he was told another node posts, and asked again once it went on
  std::vector<std::string> answers;  // what of kAnswers he was shown after he asked
  std::string problem;
};

// What a caller may be shown in answer, as the trials report it.
inline const std::vector<std::string> kAnswers = {
    "Waiting for another", "Other node is uploading", "Error posting message", "could not be packed",
    "Modify LastReadPointers", "No msgs found", "ERROR"};

class WaitingCaller {
 public:
  // minutes: a remote call (by drop file) that has so many; 0: a local call.
  // wholePackets: his packets hold every new message (both limits raised
  // to 999), so a delivered packet's pointers stand at each area's last.
  WaitingCaller(const CrashBoard& board, const std::string& name, int node, int minutes, bool wholePackets);
  // Calls in and waits for the main menu (before the fault).
  bool ToMenu();
  // Asks, then leaves by Back. Any of told (shown after a key) tells him
  // what he waits for; when hangUpWhenTold, he hangs up a moment after he is
  // told. An upload refused because another node posts is asked again once
  // goesOn is set (when given). replyPacket is what an upload brings.
  CallerReport Do(Ask ask, const std::vector<std::string>& told, bool hangUpWhenTold,
                  const std::string& replyPacket, const std::atomic<bool>* goesOn);

 private:
  void Send(const char* keys);
  // Waits for one of texts after from; its index, -1 after timeoutMs, -2
  // once the caller has hung up, -3 when the call ended by itself.
  int Await(const std::vector<std::string>& texts, size_t from, int timeoutMs);
  bool Fail(const std::string& problem);
  void NoteAnswers();
  bool Upload(const std::string& replyPacket, const std::atomic<bool>* goesOn);
  bool Packing();

  const CrashBoard& board_;
  std::string name_;
  int node_;
  int minutes_;
  bool wholePackets_;
  size_t askedAt_ = 0;  // the output's size when he asked
  std::unique_ptr<harness::PtyCall> call_;
  std::vector<std::string> toldTexts_;
  bool hangUpWhenTold_ = false;
  bool told_ = false;              // told since the last key
  Clock::time_point lastWord_;     // the last output or key
  Clock::time_point wentOn_;       // when he saw the node go on
  CallerReport report_;
};

}  // namespace crash
