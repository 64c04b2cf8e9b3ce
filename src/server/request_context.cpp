/*
 * Connects a request's context to the fields the service keeps for the current request. Format,
 * view id and reference live only in the service, while the version stays in the context until
 * AnswerInVersion copies it across. Code holding only the service reads the same fields through
 * the free functions.
 */
#include "server/request_context.h"

#include <utility>

#include "server/wcs_base_server.h"

RequestContext::RequestContext(WCSBaseServer& server)
    : m_server(server),
      m_timing(std::make_unique<TimerSpan>(server.m_requestTimer.Get())),
      m_output(ResponseWriter::Create()) {}

void RequestContext::AnswerInVersion() {
    m_server.m_requestVersion.Assign(m_version);
}

std::u16string_view RequestContext::Format() const {
    return m_server.m_requestFormat.View();
}

void RequestContext::SetFormat(std::u16string_view exportFormat) {
    m_server.m_requestFormat.Assign(exportFormat);
}

std::u16string_view RequestContext::ViewId() const {
    return m_server.m_viewId.View();
}

void RequestContext::SetViewId(std::u16string_view viewId) {
    m_server.m_viewId.Assign(viewId);
}

const zo::String& RequestContext::Reference() const {
    return m_server.m_requestReference;
}

void RequestContext::StartTiming() {
    // The old span is destroyed before the new one is made; a plain assignment would construct the
    // new span while the old one still existed.
    m_timing.reset();
    m_timing = std::make_unique<TimerSpan>(m_server.m_requestTimer.Get());
}

TimerSpan RequestContext::StartSpan() const {
    return StartRequestSpan(m_server);
}

std::u16string_view RequestVersionOf(const WCSBaseServer& server) {
    return server.m_requestVersion.View();
}

std::u16string_view RequestFormatOf(const WCSBaseServer& server) {
    return server.m_requestFormat.View();
}

// Returns the service's own string, so the next RecordRequestReference changes what the caller
// sees.
const zo::String& RequestReferenceOf(const WCSBaseServer& server) {
    return server.m_requestReference;
}

TimerSpan StartRequestSpan(const WCSBaseServer& server) {
    return TimerSpan(server.m_requestTimer.Get());
}

void RecordRequestReference(WCSBaseServer& server, zo::String reference) {
    server.m_requestReference = std::move(reference);
}
