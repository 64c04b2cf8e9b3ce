#pragma once
// How a coverage is identified, in one place: the identifier a request names resolved to the
// catalog's coverage number (1-based) and the number back to the identifier every document and
// answer writes, per protocol version; the gml:id values made of identifiers; the band names of
// a coverage and the band a range-subset key or field name selects.
//
// Everything here reads the catalog fields of WCSBaseServer (m_coverageNames, m_coverageCount,
// m_numericCoverageIds, m_inheritLayerNames, m_sharedSourceCount, m_serviceName, m_bandNames or
// the band names of the shared catalog the service shows) and nothing else, so any service class
// built on the base asks the same questions.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/com/com.h"

class Problems;
class WCSBaseServer;

// --- Coverage identifiers --------------------------------------------------------------------

// Whether the coverages are identified by number (otherwise by name).
bool NumericIdentifiers(const WCSBaseServer& server);

// The coverage's name, or empty text outside 1..the number of names.
std::u16string CoverageName(const WCSBaseServer& server, LONG coverage);

// The outcome of looking an identifier up: the coverage, or 0 with the exception code and
// locator that report why.
struct CoverageLookup {
    LONG coverage = 0;
    std::u16string_view code;
    std::u16string locator;
};

// A 1.0.0 or 1.1.x identifier: the service's name stands for coverage 1; in numeric mode the
// leading integer (within 1..m_coverageCount), otherwise a name compared without regard to ASCII
// case. Empty is MissingParameterValue, an unknown identifier InvalidParameterValue, both with
// locator COVERAGE.
CoverageLookup LookUpCoverage10(const WCSBaseServer& server, std::u16string_view identifier);
// A 2.0.1 CoverageId: as above, but in numeric mode "Coverage" and the number. A failure is
// NoSuchCoverage with the identifier as locator (COVERAGEID when it is empty).
CoverageLookup LookUpCoverage201(const WCSBaseServer& server, std::u16string_view identifier);

// The lookups above with the problem, if any, recorded; the coverage or 0.
LONG ResolveCoverage10(const WCSBaseServer& server, std::u16string_view identifier, Problems& problems);
LONG ResolveCoverage201(const WCSBaseServer& server, std::u16string_view identifier, Problems& problems);

// The identifier of the 1.0.0 and 1.1.x documents: the decimal number in numeric mode, the
// name otherwise.
std::u16string CoverageIdentifier10(const WCSBaseServer& server, LONG coverage);

// The 2.0.1 CoverageId: "Coverage" and the number in numeric mode, the name otherwise.
std::u16string CoverageIdentifier201(const WCSBaseServer& server, LONG coverage);

// The dataset series every coverage forms on its own: "ds_" and the number in numeric mode,
// "ds_" and the name otherwise.
std::u16string DatasetSeriesIdentifier(const WCSBaseServer& server, LONG coverage);

// The identifier a GetCoverage answer carries: the decimal number in numeric mode and for a
// coverage without a name, the name otherwise.
std::u16string AnswerCoverageId(const WCSBaseServer& server, LONG coverage);

// --- gml:id values -----------------------------------------------------------------------------

// gml:id values must be NCNames. An identifier that already is one is kept; otherwise every
// character an NCName cannot hold becomes "_", and an identifier that cannot start an NCName
// (a digit, ".", "-") gets a leading "_". The coverage identifier clients send stays unchanged.
std::u16string GmlIdOf(std::u16string_view identifier);

// The gml:id of a prefix such as "grid_" and an identifier, made an NCName the same way in
// every document (GmlIdOf), as UTF-8.
std::string GmlIdText(std::u16string_view prefix, std::u16string_view identifier);

// --- Band names and field lookup ---------------------------------------------------------------

// The names of a coverage's bands in band order from their descriptions: a band without one
// is "Band_N", N counting from 1 within the coverage; a name that repeats an earlier one (as
// the field name it becomes, ignoring case) gets "_N" appended until it is unique.
std::vector<std::u16string> MakeBandNames(const std::vector<std::u16string>& descriptions);

// The descriptions of the raster's bands in band order (empty texts for bands without one).
std::vector<std::u16string> ReadBandDescriptions(IUnknown* raster);

// The name of band index (0-based) of coverage (1-based); "Band_N" past its list.
std::u16string BandName(const WCSBaseServer& server, LONG coverage, LONG index);

// The name as a 2.0.1 field name (SanitizeCoverageName of the band name).
std::u16string BandFieldName(const WCSBaseServer& server, LONG coverage, LONG index);

// The band (1-based) whose name or field name equals text without regard to case; 0 when no
// band of the coverage has that name.
LONG BandOfName(const WCSBaseServer& server, LONG coverage, std::u16string_view text);

// The band a 1.1.x range-subset axis key selects: the band the description lists under that
// key, else the band of that number (decimal digits only); nothing for a key that is neither.
std::optional<LONG> BandOfKey11(const WCSBaseServer& server, LONG coverage, std::u16string_view key);

// The band a 2.0.1 range-subset item selects: a field name of the coverage's description
// selects that field; any other item is read as "band_N", the number after its first "_" (its
// last "_" when it ends an interval, last set), or the whole item without one; 0 for no number.
LONG BandOfField201(const WCSBaseServer& server, LONG coverage, std::u16string_view item, bool last);
