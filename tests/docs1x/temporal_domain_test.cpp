// The temporal domain of an image service with time, in its place in the 1.0.0 and 1.1.x
// descriptions.
#include <gtest/gtest.h>

#include "../docs2/time_fakes.h"
#include "docs_fixture.h"
#include "support/schema_validator.h"

namespace docs1x {
namespace {

TEST(TemporalDomain, BetweenSpatialDomainAndDomainEnd) {
    DocsService service({FiveCoverages()[0]}, {});
    service.Server().m_serverObject =
        MakeComInterface<IServerObject, docs2::TimeImageService>(docs2::TimeDescription{});
    struct Row {
        const char* version;
        Answer answer;
        std::string expected;
        const char* schema;
    };
    const Row rows[] = {
        {"1.0.0", service.Describe10(u"dem"),
         "      </spatialDomain>\n"
         "    <temporalDomain>\n"
         "      <timePeriod>\n"
         "        <beginPosition>2014-03-01T12:00:00Z</beginPosition>\n"
         "        <endPosition>2014-04-01T00:00:00Z</endPosition>\n"
         "        <timeResolution>P1D</timeResolution>\n"
         "      </timePeriod>\n"
         "    </temporalDomain>\n"
         "    </domainSet>\n",
         "wcs/1.0.0/describeCoverage.xsd"},
        {"1.1.1", service.Describe11(u"1.1.1", u"dem"),
         "    </SpatialDomain>\n"
         "    <TemporalDomain>\n"
         "      <TimePeriod>\n"
         "        <BeginPosition>2014-03-01T12:00:00Z</BeginPosition>\n"
         "        <EndPosition>2014-04-01T00:00:00Z</EndPosition>\n"
         "        <TimeResolution>P1D</TimeResolution>\n"
         "      </TimePeriod>\n"
         "    </TemporalDomain>\n"
         "    </Domain>\n",
         "wcs/1.1/wcsDescribeCoverage.xsd"},
    };
    for (const Row& row : rows) {
        EXPECT_NE(row.answer.bytes.find(row.expected), std::string::npos) << row.version << "\n"
                                                                          << row.answer.bytes;
        if (wcstest::SchemaFolder()) {
            EXPECT_TRUE(wcstest::ValidityErrors(row.schema, row.answer.bytes).empty())
                << row.version;
        }
    }
}

}  // namespace
}  // namespace docs1x
