#include "door/build_stamp.h"

#include <cstdio>

const char* BuildDate() {
  // __DATE__ pads a one-digit day with a blank ("Dec  5 2026").
  static char date[16];
  char month[4];
  int day = 0;
  int year = 0;
  std::sscanf(__DATE__, "%3s %d %d", month, &day, &year);
  std::snprintf(date, sizeof date, "%s %d %d", month, day, year);
  return date;
}

const char* BuildTime() { return __TIME__; }
