// device_model.cpp - the slow device's buffer and processor, stepped by the caller's clock.
//
// Work is a sequence of jobs, each ending at a known time: a character (char_ns) and, after
// a line end, the line (line_ns). A job that ends starts the next from that same moment, so
// the device's timing follows from the arrival times alone, however late the caller looks.
#include "device_model.h"

namespace bench {

void DeviceModel::Arrive(std::int64_t now, std::span<const unsigned char> bytes) {
  AdvanceTo(now);
  for (unsigned char b : bytes) {
    ++received_;
    if (first_arrival_ns_ < 0) first_arrival_ns_ = now;
    if (buffer_.size() >= params_.buffer) {
      ++dropped_;
      if (first_drop_ns_ < 0) first_drop_ns_ = now;
      continue;
    }
    buffer_.push_back(b);
    if (!busy_) StartNext(now);
  }
}

void DeviceModel::AdvanceTo(std::int64_t now) {
  while (busy_ && busy_until_ <= now) {
    std::int64_t ended = busy_until_;
    Finish();
    if (!busy_) StartNext(ended);
  }
}

std::string DeviceModel::TakeOutput() {
  std::string out;
  out.swap(output_);
  return out;
}

void DeviceModel::StartNext(std::int64_t at) {
  if (buffer_.empty()) return;
  job_byte_ = buffer_.front();
  buffer_.pop_front();
  job_ = Job::kChar;
  busy_ = true;
  busy_until_ = at + params_.char_ns;
}

void DeviceModel::Finish() {
  done_ns_ = busy_until_;
  busy_ = false;
  if (job_ == Job::kLine) {
    output_ += params_.prompt;
    return;
  }
  unsigned char b = job_byte_;
  bool cr_lf = b == '\n' && after_cr_;
  after_cr_ = b == '\r';
  if (cr_lf) return;  // the LF of a CR LF pair: processed, nothing more to do
  if (b != '\r' && b != '\n') {
    output_ += static_cast<char>(b);
    line_ += static_cast<char>(b);
    return;
  }
  output_ += "\r\n";
  lines_.push_back(std::move(line_));
  line_.clear();
  job_ = Job::kLine;
  busy_ = true;
  busy_until_ += params_.line_ns;
}

}  // namespace bench
