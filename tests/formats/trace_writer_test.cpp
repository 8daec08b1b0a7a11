#include "formats/trace_writer.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <string_view>

namespace {

TEST(TraceWriter, OneJsonObjectALineInMicroseconds) {
  std::ostringstream out;
  formats::TraceWriter writer(out);
  writer.write(1'234'567, hw::TraceEvent("mode").add("mode", 19));
  writer.write(999, hw::TraceEvent("char").add("text", "a\"b\\c\n\x01").add("n", -5));
  EXPECT_EQ(out.str(),
            "{\"t\": 1234, \"ev\": \"mode\", \"mode\": 19}\n"
            "{\"t\": 0, \"ev\": \"char\", \"text\": \"a\\\"b\\\\c\\n\\u0001\", \"n\": -5}\n");
}

TEST(TraceWriter, FlagsAndRealNumbers) {
  std::ostringstream out;
  formats::TraceWriter writer(out);
  writer.write(0, hw::TraceEvent("speaker").add("on", true).add("hz", 1'193'182.0 / 2'711));
  writer.write(0, hw::TraceEvent("speaker").add("on", false).add("hz", 15'909.0).add("n", 3));
  EXPECT_EQ(out.str(),
            "{\"t\": 0, \"ev\": \"speaker\", \"on\": true, \"hz\": 440.1261527111767}\n"
            "{\"t\": 0, \"ev\": \"speaker\", \"on\": false, \"hz\": 15909, \"n\": 3}\n");
}

// Script text may hold any byte: control bytes, DEL and bytes from 0x80 (code page 437 letters
// and symbols) are written as \u00XX of the byte's value, so every line is valid JSON and a
// reader gets the code page 437 bytes back as code points 0..255.
TEST(TraceWriter, AnyByteOfAStringIsEscapedToValidJson) {
  struct Case {
    std::string_view bytes;
    std::string_view json;
  };
  for (const Case& c :
       {Case{std::string_view("\0", 1), "\\u0000"}, Case{"\x1f", "\\u001f"}, Case{"\t", "\\u0009"},
        Case{"\x7f", "\\u007f"}, Case{"\x80", "\\u0080"}, Case{"\xdb\xff", "\\u00db\\u00ff"},
        Case{"[Tc,5]", "[Tc,5]"}, Case{"~ ", "~ "}}) {
    std::ostringstream out;
    formats::TraceWriter(out).write(0, hw::TraceEvent("command").add("text", c.bytes));
    EXPECT_EQ(out.str(),
              "{\"t\": 0, \"ev\": \"command\", \"text\": \"" + std::string(c.json) + "\"}\n");
  }
}

TEST(TraceEvent, KeepsItsFirstEightFieldsAndDropsTheRest) {
  hw::TraceEvent event("many");
  for (int i = 0; i < 12; ++i) event.add("k", i);
  ASSERT_EQ(event.items().size(), 8u);
  for (std::size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(std::get<std::int64_t>(event.items()[i].value), static_cast<std::int64_t>(i));
  }
}

}  // namespace
