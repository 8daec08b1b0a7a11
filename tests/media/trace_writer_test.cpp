#include "media/trace_writer.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

TEST(TraceWriter, OneJsonObjectALineInMicroseconds) {
  std::ostringstream out;
  media::TraceWriter writer(out);
  writer.write(1'234'567, hw::TraceEvent("mode").add("mode", 19));
  writer.write(999, hw::TraceEvent("char").add("text", "a\"b\\c\n\x01").add("n", -5));
  EXPECT_EQ(out.str(),
            "{\"t\": 1234, \"ev\": \"mode\", \"mode\": 19}\n"
            "{\"t\": 0, \"ev\": \"char\", \"text\": \"a\\\"b\\\\c\\n\\u0001\", \"n\": -5}\n");
}

TEST(TraceWriter, FlagsAndRealNumbers) {
  std::ostringstream out;
  media::TraceWriter writer(out);
  writer.write(0, hw::TraceEvent("speaker").add("on", true).add("hz", 1'193'182.0 / 2'711));
  writer.write(0, hw::TraceEvent("speaker").add("on", false).add("hz", 15'909.0).add("n", 3));
  EXPECT_EQ(out.str(),
            "{\"t\": 0, \"ev\": \"speaker\", \"on\": true, \"hz\": 440.1261527111767}\n"
            "{\"t\": 0, \"ev\": \"speaker\", \"on\": false, \"hz\": 15909, \"n\": 3}\n");
}

TEST(TraceEvent, KeepsAtMostItsCapacityOfFields) {
  hw::TraceEvent event("many");
  for (int i = 0; i < 12; ++i) event.add("k", i);
  EXPECT_EQ(event.items().size(), hw::TraceEvent::max_fields);
}

}  // namespace
