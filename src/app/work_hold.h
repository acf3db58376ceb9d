// Work that goes on over several frames, each step started by a frame's update from what the
// step before it left: a schema apply's row checks, then its statements, then the table list
// read after them. Between two steps nothing may be out on any connection, yet the work is not
// done. A work_hold_t is held over such a chain, from its first step until its last has ended;
// the app counts as busy while any is held (update.cpp folds held_work() into app_busy), so a UI
// script never proceeds through the gap between two steps. UI thread only.
#pragma once

#include <cstdint>

namespace vornel {

class work_hold_t {
  public:
    work_hold_t() = default;
    work_hold_t(const work_hold_t&) = delete;
    work_hold_t& operator=(const work_hold_t&) = delete;
    // The owner freed mid-chain (its tab closed) lets go with it.
    ~work_hold_t() { release(); }

    // Both idempotent: a chain holds once, however many of its steps say so.
    void hold();
    void release();
    void set(bool held) { held ? hold() : release(); }
    bool held() const { return held_; }

  private:
    bool held_ = false;
};

// How many holds are held now.
int64_t held_work();

}  // namespace vornel
