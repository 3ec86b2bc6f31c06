// upload_outcome.cpp - the order of an upload's causes and their one-line wording.
#include "pipcall/upload_outcome.h"

#include <cstring>

#include "line/line.h"
#include "text/printable.h"
#include "pipcall/session.h"

namespace mirravane {

std::string CountBytes(std::uint64_t n) {
  return std::to_string(n) + (n == 1 ? " byte" : " bytes");
}

namespace {

// The cause alone, without what the device dropped.
UploadOutcome Cause(const Session& session, LONG rc, std::string_view shown) {
  const std::string sent = CountBytes(session.bytes_sent());
  const StreamProgress& stream = session.stream();
  const std::string opened = Printable(session.opened_name());
  // The first test that matches decides the outcome, so the order of these checks matters: moving
  // one changes which cause is reported when several hold.
  if (session.open_error() != 0)
    return {1, "cannot open " + opened + ": " + std::strerror(session.open_error())};
  const std::size_t unread = session.unread_at_end();
  // A failed line is still a sent upload if everything went out first and nothing was left unread.
  // This returns before rc is looked at, so the plug-in's result cannot turn it into a failure.
  if (session.line_failed()) {
    const std::string failed = "line failed after " + sent + ": " + session.line_error();
    if (!session.ended_after_everything()) return {1, failed};
    if (unread > 0) return {1, failed + " and left the last " + CountBytes(unread) + " unread"};
    return {0, "sent " + sent + " of " + (shown.empty() ? opened : Printable(shown))};
  }
  if (session.cancelled()) return {130, "upload cancelled after " + sent};
  if (stream.error != 0)
    return {1, "read error after " + sent + ": " + std::strerror(stream.error)};
  // Tested ahead of rc, so the plug-in's own reason replaces the general refusal below, and a
  // message fails the upload even when rc is 0.
  if (!session.plugin_error().empty()) return {1, Printable(session.plugin_error())};
  if (rc != 0) {
    if (shown.empty() && session.opened_name().empty()) return {1, "no file chosen"};
    return {1, "the plug-in refused the upload"};
  }
  // The plug-in returned 0 but stopped before the end of its stream. The status is 1, since 130 is
  // kept for session.cancelled().
  if (session.stream_opened() && !stream.at_end) return {1, "upload cancelled after " + sent};
  // The stream reached its end short of the size noted at opening: with 100 bytes then and 60
  // read, "the file ended after 60 of 100 bytes". A file that grew passes.
  if (stream.read_bytes < stream.file_bytes)
    return {1, "the file ended after " + std::to_string(stream.read_bytes) + " of " +
                   CountBytes(stream.file_bytes)};
  const std::string whole = "sent " + sent + " of " + (shown.empty() ? opened : Printable(shown));
  // After a cancel request, unread bytes do not fail an upload that got this far.
  if (unread > 0 && !session.cancel_requested()) {
    const Line* line = session.line();
    const std::string path = line != nullptr ? line->AttachPath() : std::string();
    return {1, whole + ", but the program" + (path.empty() ? "" : " on " + Printable(path)) +
                   " left the last " + CountBytes(unread) + " unread"};
  }
  return {0, whole};
}

}  // namespace

std::string UploadNote(const Session& session) {
  if (!session.ended_after_everything() || session.unread_at_end() > 0) return {};
  return session.line_error();
}

UploadOutcome DescribeUpload(const Session& session, LONG rc, std::string_view shown,
                             std::uint64_t dropped_before) {
  UploadOutcome outcome = Cause(session, rc, shown);
  const Line* line = session.line();
  const std::uint64_t total = line != nullptr ? line->DroppedBytes() : 0;
  // Dropped counts of 12 before and 15 now give 3; the comparison keeps the unsigned subtraction
  // from wrapping.
  const std::uint64_t dropped = total > dropped_before ? total - dropped_before : 0;
  if (dropped > 0) {
    // Characters the device lost make the upload fail, whatever else happened to it.
    outcome.message += "; the device dropped " + std::to_string(dropped) +
                       (dropped == 1 ? " character" : " characters");
    // Only a success is changed, so a cancelled upload keeps its 130.
    if (outcome.status == 0) outcome.status = 1;
  }
  return outcome;
}

}  // namespace mirravane
