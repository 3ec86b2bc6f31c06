// text_words.cpp - window text and window words.
//
// A window's words are bytes from index 0 (4 for the predefined classes: QWL_USER; the
// class's cbWindowData for registered ones). The ULONG calls keep 32 bits. The Ptr calls
// keep a whole pointer: on the 32-bit build that is the same ULONG; on the 64-bit build the
// full value is kept beside the bytes (which get its low half), and any later byte write over
// that word drops it, so both views always describe the same word.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "internal.h"

namespace os2::pmwin {
namespace {

constexpr bool kWidePointers = sizeof(void*) > sizeof(ULONG);

bool InRange(const Window& w, LONG index, std::size_t n) {
  return index >= 0 && static_cast<std::size_t>(index) + n <= w.words.size();
}

void WriteBytes(Window& w, LONG index, const void* data, std::size_t n) {
  std::memcpy(w.words.data() + index, data, n);
  std::erase_if(w.wide_words, [&](const auto& entry) {
    return entry.first < index + static_cast<LONG>(n) &&
           index < entry.first + static_cast<LONG>(sizeof(ULONG));
  });
}

void NotifyChange(HWND hwnd, HWND owner, ULONG id) {
  if (owner != NULLHANDLE)
    WinSendMsg(owner, WM_CONTROL, MPFROM2SHORT(id, EN_CHANGE), MPFROMHWND(hwnd));
}

}  // namespace

BOOL SetTextLocked(WindowSystem& ws, std::unique_lock<std::mutex>& lock, Window& w, PCSZ text) {
  const bool entry = w.predefined == kClassEntryField;
  std::string_view wanted = text != nullptr ? text : "";
  const auto limit = static_cast<std::size_t>(std::max<LONG>(0, w.entry.limit));
  if (entry && wanted.size() > limit) wanted = wanted.substr(0, limit);
  const bool changed = w.text != wanted;
  if (changed) w.text.assign(wanted);
  // An entry field's cursor and selection start over whatever the text; other windows have
  // nothing to show again when the text is the same, or when they are hidden.
  if (entry) EntryTextSetLocked(w);
  const HWND hwnd = w.hwnd;
  if ((changed || entry) && ws.VisibleChain(hwnd)) ws.Invalidate();
  if (!entry || !changed) return TRUE;
  w.entry.changed = true;
  HWND owner = ws.Find(w.owner) != nullptr ? w.owner : NULLHANDLE;
  ULONG id = w.id;
  lock.unlock();
  NotifyChange(hwnd, owner, id);
  return TRUE;
}

extern "C" {

BOOL APIENTRY WinSetWindowText(HWND hwnd, PCSZ pszText) {
  WindowSystem& ws = WindowSystem::Get();
  auto lock = ws.Lock();
  Window* w = ws.Find(hwnd);
  if (w == nullptr || ws.IsRoot(hwnd)) {
    SetLastError(PMERR_INVALID_HWND);
    return FALSE;
  }
  return SetTextLocked(ws, lock, *w, pszText);
}

LONG APIENTRY WinQueryWindowText(HWND hwnd, LONG cchBufferMax, PCHAR pchBuffer) {
  WindowSystem& ws = WindowSystem::Get();
  auto lock = ws.Lock();
  Window* w = ws.Find(hwnd);
  LONG copied = 0;
  if (w == nullptr) {
    SetLastError(PMERR_INVALID_HWND);
    CopyOut("", cchBufferMax, pchBuffer, &copied);
    return 0;
  }
  CopyOut(w->text, cchBufferMax, pchBuffer, &copied);
  return copied;
}

LONG APIENTRY WinQueryWindowTextLength(HWND hwnd) {
  WindowSystem& ws = WindowSystem::Get();
  auto lock = ws.Lock();
  Window* w = ws.Find(hwnd);
  if (w == nullptr) {
    SetLastError(PMERR_INVALID_HWND);
    return 0;
  }
  return static_cast<LONG>(w->text.size());
}

ULONG APIENTRY WinQueryWindowULong(HWND hwnd, LONG index) {
  WindowSystem& ws = WindowSystem::Get();
  auto lock = ws.Lock();
  Window* w = ws.Find(hwnd);
  if (w == nullptr) {
    SetLastError(PMERR_INVALID_HWND);
    return 0;
  }
  if (index == QWL_STYLE) return w->style;
  if (index == QWS_ID) return w->id;
  if (!InRange(*w, index, sizeof(ULONG))) {
    SetLastError(PMERR_PARAMETER_OUT_OF_RANGE);
    return 0;
  }
  ULONG value;
  std::memcpy(&value, w->words.data() + index, sizeof value);
  return value;
}

BOOL APIENTRY WinSetWindowULong(HWND hwnd, LONG index, ULONG ul) {
  WindowSystem& ws = WindowSystem::Get();
  auto lock = ws.Lock();
  Window* w = ws.Find(hwnd);
  if (w == nullptr || ws.IsRoot(hwnd)) {
    SetLastError(PMERR_INVALID_HWND);
    return FALSE;
  }
  if (index == QWL_STYLE) {
    w->style = ul;
    ws.Invalidate();
    return TRUE;
  }
  if (index == QWS_ID) {
    w->id = ul & 0xFFFF;
    return TRUE;
  }
  if (!InRange(*w, index, sizeof(ULONG))) {
    SetLastError(PMERR_PARAMETER_OUT_OF_RANGE);
    return FALSE;
  }
  WriteBytes(*w, index, &ul, sizeof ul);
  return TRUE;
}

PVOID APIENTRY WinQueryWindowPtr(HWND hwnd, LONG index) {
  WindowSystem& ws = WindowSystem::Get();
  auto lock = ws.Lock();
  Window* w = ws.Find(hwnd);
  if (w == nullptr) {
    SetLastError(PMERR_INVALID_HWND);
    return nullptr;
  }
  if (!InRange(*w, index, sizeof(ULONG))) {
    SetLastError(PMERR_PARAMETER_OUT_OF_RANGE);
    return nullptr;
  }
  auto it = w->wide_words.find(index);
  if (it != w->wide_words.end()) return reinterpret_cast<PVOID>(it->second);
  ULONG value;
  std::memcpy(&value, w->words.data() + index, sizeof value);
  return reinterpret_cast<PVOID>(static_cast<std::uintptr_t>(value));
}

BOOL APIENTRY WinSetWindowPtr(HWND hwnd, LONG index, PVOID p) {
  WindowSystem& ws = WindowSystem::Get();
  auto lock = ws.Lock();
  Window* w = ws.Find(hwnd);
  if (w == nullptr || ws.IsRoot(hwnd)) {
    SetLastError(PMERR_INVALID_HWND);
    return FALSE;
  }
  if (!InRange(*w, index, sizeof(ULONG))) {
    SetLastError(PMERR_PARAMETER_OUT_OF_RANGE);
    return FALSE;
  }
  auto value = reinterpret_cast<std::uintptr_t>(p);
  auto low = static_cast<ULONG>(value);
  WriteBytes(*w, index, &low, sizeof low);
  if (kWidePointers) w->wide_words[index] = value;
  return TRUE;
}

USHORT APIENTRY WinQueryWindowUShort(HWND hwnd, LONG index) {
  WindowSystem& ws = WindowSystem::Get();
  auto lock = ws.Lock();
  Window* w = ws.Find(hwnd);
  if (w == nullptr) {
    SetLastError(PMERR_INVALID_HWND);
    return 0;
  }
  if (index == QWS_ID) return static_cast<USHORT>(w->id);
  if (!InRange(*w, index, sizeof(USHORT))) {
    SetLastError(PMERR_PARAMETER_OUT_OF_RANGE);
    return 0;
  }
  USHORT value;
  std::memcpy(&value, w->words.data() + index, sizeof value);
  return value;
}

}  // extern "C"

}  // namespace os2::pmwin
