// "Site Info" and the start-up probe for resident viruses.
#pragma once

// Shows the version, the build and DESQview or Windows; returns 0 after Enter.
int EnvironmentReport();

// Asks five known resident viruses whether they are active; 1 (after
// showing the name) if one answered, else 0.
int MemoryVirusCheck();
