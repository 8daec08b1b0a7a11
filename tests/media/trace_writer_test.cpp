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

TEST(TraceEvent, KeepsAtMostItsCapacityOfFields) {
  hw::TraceEvent event("many");
  for (int i = 0; i < 12; ++i) event.add("k", i);
  EXPECT_EQ(event.items().size(), hw::TraceEvent::max_fields);
}

}  // namespace
