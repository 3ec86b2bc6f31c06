// line_keeper.cpp - closing a line that ended, and the paced tries to open it again.
//
// The cheap look (DevicePresent: does the path name a character device) comes first, so a
// device that is away costs one stat per try; only a device that is there is opened.
#include "terminal/line_keeper.h"

namespace mirravane {
namespace {

constexpr auto kTryInterval = std::chrono::milliseconds(1000 / LineKeeper::kTriesPerSecond);

}  // namespace

LineKeeper::LineKeeper(std::unique_ptr<Line>& line, LineChoice choice, bool reconnect)
    : line_(line), choice_(std::move(choice)), reconnect_(reconnect) {
  if (line_ == nullptr) state_ = State::kEnded;
}

void LineKeeper::Lost(std::string why) {
  if (state_ != State::kOpen) return;
  why_ = std::move(why);
  line_.reset();  // gives back the descriptor and the lock file now
  last_error_.clear();
  bool may_return = reconnect_ && MayComeBack(choice_);
  state_ = may_return ? State::kWaiting : State::kEnded;
  next_try_ = Clock::now() + kTryInterval;
}

bool LineKeeper::TryAgain(Clock::time_point now) {
  if (state_ != State::kWaiting || now < next_try_) return false;
  next_try_ = now + kTryInterval;
  if (!DevicePresent(choice_)) {
    last_error_.clear();
    return false;
  }
  std::string error;
  std::unique_ptr<Line> opened = OpenLine(choice_, &error);
  if (opened == nullptr) {
    last_error_ = std::move(error);
    return false;
  }
  line_ = std::move(opened);
  state_ = State::kOpen;
  last_error_.clear();
  return true;
}

std::optional<LineKeeper::Clock::duration> LineKeeper::NextTry(Clock::time_point now) const {
  if (state_ != State::kWaiting) return std::nullopt;
  return next_try_ > now ? next_try_ - now : Clock::duration::zero();
}

}  // namespace mirravane
