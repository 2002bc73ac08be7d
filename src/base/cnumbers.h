// BASE_CNumbers: while it lives, the calling thread prints and parses
// numbers in the C locale ("0.5", never "0,5"), whatever the user's locale,
// so that text written by the program reads back on any machine. The
// thread's previous locale comes back when it goes. Where the C locale
// cannot be made, nothing changes. Any thread; it acts on its own only.
#pragma once

#include <clocale>

class BASE_CNumbers {
 public:
  BASE_CNumbers() : mC(newlocale(LC_NUMERIC_MASK, "C", (locale_t)0)), mOld(mC ? uselocale(mC) : (locale_t)0) {}
  ~BASE_CNumbers() {
    if (!mC) return;
    uselocale(mOld);
    freelocale(mC);
  }
  BASE_CNumbers(const BASE_CNumbers&) = delete;
  BASE_CNumbers& operator=(const BASE_CNumbers&) = delete;

 private:
  locale_t mC;
  locale_t mOld;
};
