// When this door was built: the build date as "Mmm d yyyy" and the time
// as "hh:mm:ss".
#pragma once

const char* BuildDate();
const char* BuildTime();
