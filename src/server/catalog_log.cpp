/*
 * Turns a catalog message into one log record. RecordOf picks the text and the code offset, and
 * LogCatalogMessage fills in the argument and writes the result through the server's logger, with
 * the offset added to the server's m_logCodeBase. The level is the caller's choice.
 */
#include "server/catalog_log.h"

#include <string>

#include "host/core/log_sink.h"
#include "util/message_texts.h"
#include "server/wcs_base_server.h"

namespace {

struct Record {
    MessageId id;
    LONG offset;
};

Record RecordOf(CatalogMessage message) {
    switch (message) {
    case CatalogMessage::WrongCrs: return {kMsgWrongCrs, 40};
    case CatalogMessage::DatasetWithoutCrs: return {kMsgDatasetWithoutCrs, 41};
    case CatalogMessage::LayerWithoutCrs: return {kMsgLayerWithoutCrs, 42};
    // The next two messages share offset 4, so only their texts tell them apart in the log.
    case CatalogMessage::OnGeoDataServer: return {kMsgOnGeoDataServer, 4};
    case CatalogMessage::OnMapServer: return {kMsgOnMapServer, 4};
    case CatalogMessage::OnOxlService: return {kMsgOnOxlService, 43};
    case CatalogMessage::OnImageDatasetService: return {kMsgOnImageDatasetService, 44};
    case CatalogMessage::WrongElevationPixelType: return {kMsgWrongElevationPixelType, 45};
    }
    // Reached only by a value outside the enumeration, as the switch covers each enumerator.
    return {kMsgWrongCrs, 40};
}

}  // namespace

void LogCatalogMessage(const WCSBaseServer& server, CatalogMessage message, int level, std::u16string_view argument) {
    Record record = RecordOf(message);
    std::u16string text = MessageText(record.id);
    // Only the first "%s" is replaced; an empty argument removes it, and a text without one
    // ignores the argument.
    std::size_t slot = text.find(u"%s");
    if (slot != std::u16string::npos) text.replace(slot, 2, argument);
    server.m_logger.LogMessage(level, "WCSServer.Construct", server.m_logCodeBase + record.offset, text);
}
