// BASE_Mutex: the system's recursive mutex (the thread that holds it may take
// it again). Take it through BASE_MutexLock, which locks on construction (does
// nothing when given no mutex) and unlocks when its scope ends. Any thread.
#pragma once

#include <pthread.h>

class BASE_Mutex {
 public:
  BASE_Mutex() = default;
  BASE_Mutex(const BASE_Mutex&) = delete;
  BASE_Mutex& operator=(const BASE_Mutex&) = delete;
  ~BASE_Mutex() { pthread_mutex_destroy(&mMutex); }

  void Enter() { pthread_mutex_lock(&mMutex); }
  void Leave() { pthread_mutex_unlock(&mMutex); }
  // Takes the mutex only when no other thread holds it; true when taken
  // (then Leave it). The audio callback uses it so that it never waits.
  bool TryEnter() { return pthread_mutex_trylock(&mMutex) == 0; }

 private:
  pthread_mutex_t mMutex = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
};

class BASE_MutexLock {
 public:
  explicit BASE_MutexLock(BASE_Mutex* mutex) : mMutex(mutex) {
    if (mMutex) mMutex->Enter();
  }
  BASE_MutexLock(const BASE_MutexLock&) = delete;
  BASE_MutexLock& operator=(const BASE_MutexLock&) = delete;
  ~BASE_MutexLock() {
    if (mMutex) mMutex->Leave();
  }

 private:
  BASE_Mutex* mMutex;
};
