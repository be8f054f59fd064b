// The last-read pointer editor; returns 0.
#pragma once

int EditLastRead();
