// The area selection screen; returns 0.
#pragma once

int SelectAreas();
