// The agents of a range and of an import file's lines, before anything is
// sent: names, addresses, and what makes a line unusable.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/agent_rows.h"

namespace {

TEST(AgentRows, RangesCountAddressesAsOneNumber) {
    struct Case {
        const char* from;
        int count;
        std::vector<std::string> names_addresses;  // first and last: name, address
    } cases[] = {
        {"127.1.0.1", 3, {"lab-0001", "127.1.0.1", "lab-0003", "127.1.0.3"}},
        {"127.1.0.254", 4, {"lab-0001", "127.1.0.254", "lab-0004", "127.1.1.1"}},
        {"127.1.255.255", 2, {"lab-0001", "127.1.255.255", "lab-0002", "127.2.0.0"}},
        {"10.0.0.1", 12345, {"lab-00001", "10.0.0.1", "lab-12345", "10.0.48.57"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        std::vector<NewAgent> rows;
        NewAgent like;
        like.community = "public";
        ASSERT_EQ(MakeAgentRange("lab", c.from, c.count, like, &rows), "");
        ASSERT_EQ(rows.size(), static_cast<size_t>(c.count));
        EXPECT_EQ(rows.front().name, c.names_addresses[0]);
        EXPECT_EQ(rows.front().address, c.names_addresses[1]);
        EXPECT_EQ(rows.back().name, c.names_addresses[2]);
        EXPECT_EQ(rows.back().address, c.names_addresses[3]);
        // Fields other than name and address are taken from the template row.
        EXPECT_EQ(rows.back().community, "public");
    }
}

TEST(AgentRows, CsvFieldsQuotesAndTheirFaults) {
    struct Case {
        const char* line;
        std::vector<std::string> fields;  // empty: refused
        const char* error;
    } cases[] = {
        {"a,b,c", {"a", "b", "c"}, ""},
        {" a , b ,c ", {"a", "b", "c"}, ""},
        {"\"x, y\",\"say \"\"hi\"\"\",", {"x, y", "say \"hi\"", ""}, ""},
        {"a,,", {"a", "", ""}, ""},
        {"\"open,b", {}, "a quoted field is not closed"},
        {"\"a\"b,c", {}, "text after a closing quote"},
    };
    // Spaces around unquoted fields are trimmed. A quoted field keeps its comma and turns a
    // doubled quote into one. A trailing comma yields an empty last field. Refused lines set
    // error; accepted ones leave it empty.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::vector<std::string> fields;
        std::string error;
        const bool ok = SplitCsvLine(c.line, &fields, &error);
        EXPECT_EQ(ok, !c.fields.empty());
        if (ok) {
            EXPECT_EQ(fields, c.fields);
        }
        EXPECT_EQ(error, c.error);
    }
}

}  // namespace
