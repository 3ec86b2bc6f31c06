// received_files.h - the files a plug-in receives, written where and as the user allows.
//
// A plug-in opens a received file through the socket's fopen with a write mode and the name
// the sender gave. The file lands only in the download folder, under the sender's name reduced
// to a plain one (received_name.h), never over an existing file unless the user asked (a new
// name "name.1" by default, or the file skipped). The bytes go to a hidden temporary file
// beside it; fclose says the file is whole: it is flushed to the disk and moved to its real
// name. What is still open when the call ends is removed, or kept as NAME.part where the user
// asked. A sender that announces more than the disk holds is refused at once, and no file
// grows past its announced size or leaves the disk with less than a reserve, so an endless
// stream stops with a reason instead of filling the disk.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace mirravane {

enum class ExistingFile { kNewName, kOverwrite, kSkip };

struct ReceivePolicy {
  std::string folder = ".";  // the download folder, a Linux path
  ExistingFile existing = ExistingFile::kNewName;
  bool keep_partial = false;  // keep what a failed transfer left, as NAME.part
  // Room the disk keeps for everything else: no write leaves less free.
  std::uint64_t reserve_bytes = 32ull << 20;
};

struct ReceivedFile {
  std::string path;  // where it landed (the folder joined with its name)
  std::uint64_t bytes = 0;
  bool whole = false;  // closed by the plug-in and in place; else removed or kept as .part
  std::string why;     // for a file that is not whole: why not, as the user reads it
};

class ReceivedFiles {
 public:
  ReceivedFiles() = default;
  ~ReceivedFiles() { DiscardOpen(); }
  ReceivedFiles(const ReceivedFiles&) = delete;
  ReceivedFiles& operator=(const ReceivedFiles&) = delete;

  void set_policy(ReceivePolicy policy) { policy_ = std::move(policy); }
  const ReceivePolicy& policy() const { return policy_; }

  // A new received file, or null with errno: ENOSPC (the disk cannot hold announced bytes),
  // EEXIST (the file exists and such files are skipped), or the system's reason.
  FILE* Open(std::string_view sender_name, std::uint64_t announced);
  bool Owns(const FILE* stream) const;
  // Writes what the limits allow; the whole items written (errno EFBIG past the announced
  // size, ENOSPC at the reserve or on a full disk).
  std::size_t Write(const void* data, std::size_t size, std::size_t count, FILE* stream);
  // The file is whole: flushed, synced, moved to its name. 0, or -1 (errno) when it could not
  // be made whole, and then it is not kept.
  int Close(FILE* stream);
  // Every file still open is not whole: removed, or kept as NAME.part.
  void DiscardOpen();

  // Every file of this transfer, in the order they were opened; Reset forgets them.
  const std::vector<ReceivedFile>& files() const { return files_; }
  void Reset();

 private:
  struct Open_ {
    FILE* stream = nullptr;
    std::string temp;  // its hidden name while it is written
    std::string name;  // the reduced name it is meant to get
    std::uint64_t announced = 0;
    std::uint64_t written = 0;
    std::uint64_t checked_at = 0;  // written when the free space was last looked at
    std::size_t index = 0;         // in files_
  };
  Open_* Find(const FILE* stream);
  std::uint64_t FreeBytes() const;
  // Moves temp into the folder as name, or the next free numbered name; the final path.
  bool Place(const std::string& temp, const std::string& name, bool overwrite, std::string* path);

  ReceivePolicy policy_;
  std::vector<Open_> open_;
  std::vector<ReceivedFile> files_;
};

}  // namespace mirravane
