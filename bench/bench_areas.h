// The benchmarks' message areas: built once in /tmp/velquin-jam-bench and
// kept between runs (the large one takes a while to write); delete the
// directory to rebuild.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "board/jam/jam_crc.h"
#include "board/jam/jam_reader.h"
#include "board/jam/jam_writer.h"

namespace bench_areas {

inline const std::string kDirectory = "/tmp/velquin-jam-bench/";

// Everything derives from i, so a rebuilt area gets the same messages. Every fifth one, starting
// with 0, is addressed to Demo Caller, and the dates run one second apart.
inline board::jam::NewMessage MakeMessage(uint32_t i) {
  board::jam::NewMessage message;
  std::string from = "Writer " + std::to_string(i % 97);
  std::string to = (i % 5 == 0) ? "Demo Caller" : "All";
  message.subfields = {{board::jam::kSenderName, 0, from},
                       {board::jam::kReceiverName, 0, to},
                       {board::jam::kSubject, 0, "Subject of message " + std::to_string(i)}};
  // Taken from the same string as the receiver subfield; the two must stay in step.
  message.toCrc = board::jam::LowerCaseCrc(to);
  message.dateWritten = 1700000000u + i;
  message.attribute = board::jam::kAttrLocal | board::jam::kAttrTypeLocal;
  message.text = "This is the text of message " + std::to_string(i) +
                 ".\rIt has a few lines, as messages do,\rand ends with a signature.\r-- " + from + "\r";
  return message;
}

// The path stem of an area of that many messages, made when missing.
inline std::string EnsureArea(uint32_t messages) {
  // Limits how many messages are held in memory at once.
  constexpr uint32_t kBatch = 20000;
  std::string stem = kDirectory + "area" + std::to_string(messages) + "-v1";
  board::jam::Reader reader;
  // An existing area is accepted on its counts alone. After a change to MakeMessage, the old files
  // would still pass unless the stem changes or the directory is deleted.
  if (reader.Open(stem).ok() && reader.SlotCount() == messages && reader.Base().activeMsgs == messages)
    return stem;
  std::filesystem::create_directories(kDirectory);
  // Clears the remains of a partial build, which the batches would otherwise be added to. Files
  // that do not exist are no problem, as the result is ignored.
  for (const char* extension : {".jhr", ".jdt", ".jdx", ".jlr"}) std::remove((stem + extension).c_str());
  std::vector<board::jam::NewMessage> batch;
  for (uint32_t first = 0; first < messages; first += kBatch) {
    batch.clear();
    // For 50000 messages the batches hold 20000, 20000 and 10000.
    for (uint32_t i = first; i < std::min(messages, first + kBatch); ++i) batch.push_back(MakeMessage(i));
    uint32_t number = 0;
    board::jam::Status status = board::jam::AddMessages(stem, batch, 1700000000u, number);
    if (!status.ok()) {
      std::fprintf(stderr, "cannot build %s: %s\n", stem.c_str(), status.message().c_str());
      std::exit(1);
    }
  }
  return stem;
}

}  // namespace bench_areas
