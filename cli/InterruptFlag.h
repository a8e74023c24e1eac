#pragma once

// Ctrl-C as the progress window's Cancel. The first SIGINT only raises a
// flag that the job polls between steps; the handler then steps aside, so a
// second SIGINT ends the program as usual.
class CInterruptFlag {
 public:
  static void Install();
  // True once for each interrupt since the last call.
  static bool Take();
};
