#pragma once
// RequestContext: the state of one request. The dispatcher makes one when a request arrives and
// hands it down to the operation that answers it: the version the request is answered in, the
// operation, the export format, the view id, the fragment that records how the request was sent,
// the request's timing, its problems and the response writer.
//
// The service keeps the fields that name the current request (m_requestVersion, m_viewId,
// m_requestFormat, m_requestReference) because the document writers and the virtual operations
// read them; this module is the one that writes and reads them. Code that is handed only the
// service reads them through the functions at the end of this file.

#include <memory>
#include <string>
#include <string_view>

#include "host/core/zo_string.h"
#include "server/problems.h"
#include "server/response_writer.h"
#include "server/timer_span.h"

class WCSBaseServer;

class RequestContext {
  public:
    // Starts the request's timing and makes its response writer and problem list.
    explicit RequestContext(WCSBaseServer& server);
    RequestContext(const RequestContext&) = delete;
    RequestContext& operator=(const RequestContext&) = delete;

    WCSBaseServer& Server() const { return m_server; }
    // False when the host could not make the response writer or the problem lists.
    bool IsValid() const { return m_output.IsValid() && m_problems.IsValid(); }

    // The version the request asked for, after negotiation (empty when none was given).
    std::u16string_view Version() const { return m_version; }
    void SetVersion(std::u16string_view version) { m_version.assign(version); }
    // Settles the version the request is answered in; the document writers read it from here on.
    void AnswerInVersion();

    // The request name as sent ("GetCoverage", ...).
    std::u16string_view Operation() const { return m_operation; }
    void SetOperation(std::u16string_view operation) { m_operation.assign(operation); }

    // The export format name of a GetCoverage request (empty until one was resolved).
    std::u16string_view Format() const;
    void SetFormat(std::u16string_view exportFormat);

    // The "viewID" parameter of the request.
    std::u16string_view ViewId() const;
    void SetViewId(std::u16string_view viewId);

    // The XML fragment that records how the request was sent.
    const zo::String& Reference() const;

    // The timing of the whole request; StartTiming begins it again (the XML dispatch measures
    // from the point where it takes the request over).
    const TimerSpan& Timing() const { return *m_timing; }
    void StartTiming();
    // A further span on the service's timer, for one step of the request.
    TimerSpan StartSpan() const;

    Problems& Found() { return m_problems; }
    ResponseWriter& Output() { return m_output; }

  private:
    WCSBaseServer& m_server;
    std::u16string m_version;
    std::u16string m_operation;
    std::unique_ptr<TimerSpan> m_timing;
    Problems m_problems;
    ResponseWriter m_output;
};

// The current request's values as the service keeps them, for the document writers and the
// virtual operations, which are handed the service rather than the context.
std::u16string_view RequestVersionOf(const WCSBaseServer& server);
std::u16string_view RequestFormatOf(const WCSBaseServer& server);
const zo::String& RequestReferenceOf(const WCSBaseServer& server);
// A span on the service's timer for one step of the current request (the export measures its
// own for the log).
TimerSpan StartRequestSpan(const WCSBaseServer& server);
// Records how the request was sent; called by the request entry before the request is dispatched.
void RecordRequestReference(WCSBaseServer& server, zo::String reference);
