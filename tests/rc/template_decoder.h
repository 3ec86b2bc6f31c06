// template_decoder.h - reads a binary dialog template back into plain values, for tests.
//
// Written independently of the encoder, from the layout documented above DLGTEMPLATE in
// os2.h: byte-wise little-endian reads, every offset checked against cbTemplate, the item tree
// walked through cChildren the way a dialog loader walks it. A malformed template is reported,
// never read out of bounds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rctest {

struct DecodedParam {
  std::uint32_t id = 0;
  std::vector<std::uint8_t> value;
};

struct DecodedItem {
  std::uint16_t status = 0;
  std::uint16_t children = 0;
  std::uint16_t class_index = 0;  // predefined class, when class_name is empty
  std::string class_name;
  std::string text;
  std::uint32_t style = 0;
  std::int16_t x = 0, y = 0, cx = 0, cy = 0;
  std::uint16_t id = 0;
  bool has_pres_params = false;
  std::uint32_t pres_params_cb = 0;
  std::vector<DecodedParam> pres_params;
  bool has_ctl_data = false;
  std::vector<std::uint8_t> ctl_data;
};

struct DecodedTemplate {
  std::uint16_t cb = 0, type = 0, codepage = 0, offadlgti = 0, status = 0, focus = 0,
                coff_pres_params = 0;
  std::vector<DecodedItem> items;  // pre-order, as stored
};

class TemplateReader {
 public:
  TemplateReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  // False with *error set when the bytes are not a well-formed template.
  bool Decode(DecodedTemplate* out, std::string* error) {
    if (size_ < 14) return Bad(error, "shorter than the header");
    DecodedTemplate t;
    t.cb = U16(0);
    t.type = U16(2);
    t.codepage = U16(4);
    t.offadlgti = U16(6);
    t.status = U16(8);
    t.focus = U16(10);
    t.coff_pres_params = U16(12);
    if (t.cb > size_) return Bad(error, "cbTemplate is larger than the data");
    limit_ = t.cb;
    data_start_ = limit_;
    std::size_t next = t.offadlgti;
    // One tree after another until the item array meets the data the items point into.
    do {
      std::size_t before = t.items.size();
      if (!Tree(&next, &t.items, error, 0)) return false;
      if (t.items.size() == before) break;
    } while (next + 30 <= data_start_);
    *out = t;
    return true;
  }

 private:
  bool Bad(std::string* error, const std::string& what) {
    *error = what;
    return false;
  }
  std::uint16_t U16(std::size_t at) const {
    return static_cast<std::uint16_t>(data_[at] | (data_[at + 1] << 8));
  }
  std::uint32_t U32(std::size_t at) const {
    return U16(at) | (static_cast<std::uint32_t>(U16(at + 2)) << 16);
  }
  void Referenced(std::size_t off) {
    if (off < data_start_) data_start_ = off;
  }
  bool String(std::size_t off, std::size_t cch, std::string* out, std::string* error) {
    if (off + cch + 1 > limit_) return Bad(error, "a string runs past the template");
    if (data_[off + cch] != 0) return Bad(error, "a string lacks its NUL");
    out->assign(reinterpret_cast<const char*>(data_ + off), cch);
    Referenced(off);
    return true;
  }

  bool Tree(std::size_t* at, std::vector<DecodedItem>* items, std::string* error, int depth) {
    if (depth > 64) return Bad(error, "items nested too deeply");
    if (*at + 30 > limit_) return Bad(error, "an item runs past the template");
    std::size_t p = *at;
    DecodedItem item;
    item.status = U16(p);
    item.children = U16(p + 2);
    std::uint16_t cch_class = U16(p + 4), off_class = U16(p + 6);
    std::uint16_t cch_text = U16(p + 8), off_text = U16(p + 10);
    item.style = U32(p + 12);
    item.x = static_cast<std::int16_t>(U16(p + 16));
    item.y = static_cast<std::int16_t>(U16(p + 18));
    item.cx = static_cast<std::int16_t>(U16(p + 20));
    item.cy = static_cast<std::int16_t>(U16(p + 22));
    item.id = U16(p + 24);
    std::uint16_t off_pres = U16(p + 26), off_ctl = U16(p + 28);
    if (cch_class == 0) {
      item.class_index = off_class;
    } else if (!String(off_class, cch_class, &item.class_name, error)) {
      return false;
    }
    if (!String(off_text, cch_text, &item.text, error)) return false;
    if (off_pres != 0xFFFF) {
      item.has_pres_params = true;
      if (off_pres + 4u > limit_) return Bad(error, "PRESPARAMS runs past the template");
      Referenced(off_pres);
      item.pres_params_cb = U32(off_pres);
      std::size_t q = off_pres + 4u, end = q + item.pres_params_cb;
      if (end > limit_) return Bad(error, "PRESPARAMS runs past the template");
      while (q < end) {
        if (q + 8 > end) return Bad(error, "a PARAM runs past its block");
        DecodedParam param;
        param.id = U32(q);
        std::uint32_t cb = U32(q + 4);
        if (q + 8 + cb > end) return Bad(error, "a PARAM value runs past its block");
        param.value.assign(data_ + q + 8, data_ + q + 8 + cb);
        item.pres_params.push_back(param);
        q += 8 + cb;
      }
    }
    if (off_ctl != 0xFFFF) {
      item.has_ctl_data = true;
      if (off_ctl + 2u > limit_) return Bad(error, "control data runs past the template");
      Referenced(off_ctl);
      std::uint16_t cb = U16(off_ctl);
      if (off_ctl + 2u + cb > limit_) return Bad(error, "control data runs past the template");
      item.ctl_data.assign(data_ + off_ctl + 2, data_ + off_ctl + 2 + cb);
    }
    items->push_back(item);
    *at += 30;
    for (std::uint16_t i = 0; i < item.children; ++i)
      if (!Tree(at, items, error, depth + 1)) return false;
    return true;
  }

  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t limit_ = 0;
  std::size_t data_start_ = 0;  // lowest offset any item points to
};

}  // namespace rctest
