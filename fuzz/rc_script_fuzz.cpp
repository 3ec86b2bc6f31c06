// rc_script_fuzz.cpp - the resource compiler on arbitrary script text.
//
// Whatever the text, CompileScript returns either an error and no resources or resources and
// no error, in type-then-id order without duplicates. Every dialog template it produces must
// be one the window system's own decoder accepts, with the size it claims, since the modules
// built with it load those bytes as they are; and that decoder must read each item exactly as
// the resource compiler's independent test decoder does. Never a crash, hang or stray read.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "../os2/pmwin/dialog_template.h"
#include <os2.h>

#include "../tests/rc/template_decoder.h"
#include "fuzz_check.h"
#include "rc_compiler.h"

namespace {

// The window system's reading of one template against the test decoder's, item by item.
void CheckSameItems(const os2::pmwin::DialogTemplateData& got,
                    const rctest::DecodedTemplate& want) {
  FUZZ_CHECK(got.items.size() == want.items.size(), "the same number of items");
  FUZZ_CHECK(got.codepage == want.codepage && got.focus_item == want.focus, "the same header");
  for (std::size_t i = 0; i < got.items.size(); ++i) {
    const os2::pmwin::TemplateItem& g = got.items[i];
    const rctest::DecodedItem& w = want.items[i];
    FUZZ_CHECK(g.class_name == w.class_name, "class name");
    FUZZ_CHECK(!w.class_name.empty() || g.predefined == w.class_index, "predefined class");
    FUZZ_CHECK(g.text == w.text && g.style == w.style && g.id == w.id, "text, style, id");
    FUZZ_CHECK(g.x == w.x && g.y == w.y && g.cx == w.cx && g.cy == w.cy, "position and size");
    FUZZ_CHECK(g.pres_params.size() == w.pres_params.size(), "presentation parameters");
    for (std::size_t k = 0; k < g.pres_params.size(); ++k)
      FUZZ_CHECK(g.pres_params[k].first == w.pres_params[k].id &&
                     g.pres_params[k].second == w.pres_params[k].value,
                 "presentation parameter");
    FUZZ_CHECK(g.ctl_data.has_value() == w.has_ctl_data, "control data present");
    FUZZ_CHECK(!g.ctl_data || *g.ctl_data == w.ctl_data, "control data");
    // Children follow their parent: the test decoder's child counts give the same tree.
    std::size_t children = 0;
    for (const auto& other : got.items)
      if (other.parent == static_cast<int>(i)) ++children;
    FUZZ_CHECK(children == w.children, "the same tree");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  rctool::CompileResult result = rctool::CompileScript(text, "fuzz.rc");
  if (!result.error.empty()) {
    FUZZ_CHECK(result.resources.empty(), "an error comes with no resources");
    return 0;
  }
  for (std::size_t i = 0; i < result.resources.size(); ++i) {
    const rctool::Resource& r = result.resources[i];
    if (i > 0) {
      const rctool::Resource& p = result.resources[i - 1];
      FUZZ_CHECK(p.type < r.type || (p.type == r.type && p.id < r.id),
                 "resources ordered by type, then id, each once");
    }
    if (r.type != RT_DIALOG) continue;
    FUZZ_CHECK(r.data.size() >= 2 && r.data.size() <= 0xFFFF, "a template fits 16-bit offsets");
    FUZZ_CHECK((r.data[0] | r.data[1] << 8) == static_cast<int>(r.data.size()),
               "cbTemplate counts the template's bytes");
    auto decoded = os2::pmwin::DecodeDialogTemplate(r.data);
    FUZZ_CHECK(decoded.has_value(), "the window system accepts every compiled template");
    FUZZ_CHECK(!decoded->items.empty(), "a template holds its frame");
    rctest::DecodedTemplate independent;
    std::string why;
    FUZZ_CHECK(rctest::TemplateReader(r.data.data(), r.data.size()).Decode(&independent, &why),
               why.c_str());
    CheckSameItems(*decoded, independent);
  }
  // The generated source is built from the same resources; it must not trip on any of them.
  (void)rctool::ResourceTableSource(result.resources, "fuzz.rc");
  return 0;
}
