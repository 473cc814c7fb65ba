#include "window/win32/webview2/scheme_requests.h"

#include <objbase.h>
#include <shlwapi.h>

#include <atomic>
#include <utility>

#include "window/scheme_routing.h"
#include "window/win32/system.h"
#include "window/win32/webview2/engine_calls.h"

namespace quelmira::window::win32::webview2 {

namespace {

// Reads a request's header fields in the engine's order. False when the
// engine fails to hand them over.
bool read_headers(ICoreWebView2WebResourceRequest* request, support::Headers& headers) {
    ComRef<ICoreWebView2HttpRequestHeaders> collection;
    if (FAILED(request->get_Headers(collection.put())) || !collection) return false;
    ComRef<ICoreWebView2HttpHeadersCollectionIterator> iterator;
    if (FAILED(collection->GetIterator(iterator.put())) || !iterator) return false;
    BOOL has_current = FALSE;
    if (FAILED(iterator->get_HasCurrentHeader(&has_current))) return false;
    while (has_current) {
        LPWSTR name = nullptr;
        LPWSTR value = nullptr;
        if (FAILED(iterator->GetCurrentHeader(&name, &value))) {
            CoTaskMemFree(name);
            CoTaskMemFree(value);
            return false;
        }
        std::string name_text = take_string(name);
        headers.add(std::move(name_text), take_string(value));
        if (FAILED(iterator->MoveNext(&has_current))) return false;
    }
    return true;
}

// Reads the whole body stream; a request without one has an empty body.
// False when the stream fails.
bool read_body(ICoreWebView2WebResourceRequest* request, support::Bytes& body) {
    ComRef<IStream> stream;
    if (FAILED(request->get_Content(stream.put()))) return false;
    if (!stream) return true;
    std::uint8_t buffer[16384];
    while (true) {
        ULONG read = 0;
        const HRESULT result = stream->Read(buffer, sizeof(buffer), &read);
        if (FAILED(result)) return false;
        body.insert(body.end(), buffer, buffer + read);
        // S_FALSE or a short read: the end of the stream.
        if (result != S_OK || read < sizeof(buffer)) return true;
    }
}

// "Name: value" lines, as CreateWebResourceResponse takes the headers.
std::wstring header_block(const support::Headers& headers) {
    std::string block;
    for (const auto& [name, value] : headers) {
        if (!block.empty()) block += "\r\n";
        block += name + ": " + value;
    }
    return widen(block);
}

}  // namespace

// The shell's one-time responder for a request. It may be called, or
// dropped, on any thread; either way the outcome travels to the main thread.
class PendingAnswer {
public:
    PendingAnswer(SchemeRequests::Post post, std::weak_ptr<SchemeRequests*> requests, std::uint64_t id)
        : m_post(std::move(post)), m_requests(std::move(requests)), m_id(id) {}
    PendingAnswer(const PendingAnswer&) = delete;
    PendingAnswer& operator=(const PendingAnswer&) = delete;
    ~PendingAnswer() {
        if (!m_answered.exchange(true)) deliver(std::nullopt);
    }

    void respond(support::Response response) {
        if (!m_answered.exchange(true)) deliver(std::move(response));
    }

private:
    void deliver(std::optional<support::Response> response) {
        try {
            m_post([requests = m_requests, id = m_id, response = std::move(response)]() mutable {
                if (auto self = requests.lock()) (*self)->answer(id, std::move(response));
            });
        } catch (...) {
            // Out of memory: the request waits until the view goes.
        }
    }

    SchemeRequests::Post m_post;
    std::weak_ptr<SchemeRequests*> m_requests;
    std::uint64_t m_id;
    std::atomic<bool> m_answered{false};
};

SchemeRequests::SchemeRequests(ComRef<ICoreWebView2Environment> environment, std::vector<std::string> scheme_words,
                               bool use_https_scheme, Post post, Report report)
    : m_environment(std::move(environment)),
      m_words(std::move(scheme_words)),
      m_https(use_https_scheme),
      m_post(std::move(post)),
      m_report(std::move(report)) {}

SchemeRequests::~SchemeRequests() {
    m_self.reset();
    while (!m_waiting.empty()) answer(m_waiting.begin()->first, std::nullopt);
}

support::Result<void> SchemeRequests::add_filters(ICoreWebView2* view) {
    auto view22 = ComRef<ICoreWebView2>(view).query<ICoreWebView2_22>();
    for (const std::string& word : m_words) {
        const std::wstring filter = widen(resource_filter(word, m_https));
        if (view22) {
            const HRESULT result = view22->AddWebResourceRequestedFilterWithRequestSourceKinds(
                filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL, COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_ALL);
            if (FAILED(result)) return std::unexpected(webview2_error("AddWebResourceRequestedFilterWithRequestSourceKinds", result));
        } else {
            const HRESULT result = view->AddWebResourceRequestedFilter(filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
            if (FAILED(result)) return std::unexpected(webview2_error("AddWebResourceRequestedFilter", result));
        }
    }
    return {};
}

void SchemeRequests::on_request(ICoreWebView2WebResourceRequestedEventArgs* args) {
    ComRef<ICoreWebView2WebResourceRequest> request;
    if (args == nullptr || FAILED(args->get_Request(request.put())) || !request) return;
    LPWSTR uri = nullptr;
    if (FAILED(request->get_Uri(&uri))) return;
    const std::string url = take_string(uri);
    const std::vector<std::string_view> words(m_words.begin(), m_words.end());
    const auto picked = pick_scheme(url, words, m_https);
    if (!picked) return;  // another host that merely begins like ours
    const std::string& word = m_words[*picked];

    // A request the engine cannot hand over whole, or that is no valid HTTP
    // request, is answered 400 at once.
    LPWSTR method = nullptr;
    const bool have_method = SUCCEEDED(request->get_Method(&method));
    std::string method_text = take_string(method);
    support::Headers headers;
    support::Bytes body;
    support::Result<support::Request> record = support::fail("the engine could not hand over the request");
    if (have_method && read_headers(request.get(), headers) && read_body(request.get(), body)) {
        record = support::make_request(std::move(method_text), rewrite_to_scheme_url(url, word, m_https),
                                       std::move(headers), std::move(body));
    }

    const std::uint64_t id = m_next_id++;
    Waiting& waiting = m_waiting[id];
    waiting.args = ComRef<ICoreWebView2WebResourceRequestedEventArgs>(args);
    if (!record) {
        answer(id, support::bad_request());
        return;
    }
    // The answer may take a while (a worker thread, a bridge command): the
    // engine waits for the deferral.
    if (FAILED(args->GetDeferral(waiting.deferral.put()))) waiting.deferral.reset();
    auto pending = std::make_shared<PendingAnswer>(m_post, std::weak_ptr<SchemeRequests*>(m_self), id);
    m_report(word, std::move(*record), [pending](support::Response response) { pending->respond(std::move(response)); });
}

void SchemeRequests::answer(std::uint64_t id, std::optional<support::Response> response) {
    auto found = m_waiting.find(id);
    if (found == m_waiting.end()) return;
    const Waiting waiting = std::move(found->second);
    m_waiting.erase(found);
    if (response) {
        if (!support::is_deliverable(*response)) *response = support::bad_request();
        ComRef<IStream> content;
        if (!response->body.empty()) {
            content = ComRef<IStream>::adopt(
                SHCreateMemStream(response->body.data(), static_cast<UINT>(response->body.size())));
        }
        const std::wstring reason = widen(support::reason_phrase(response->status));
        ComRef<ICoreWebView2WebResourceResponse> engine_response;
        if (SUCCEEDED(m_environment->CreateWebResourceResponse(content.get(), response->status, reason.c_str(),
                                                               header_block(response->headers).c_str(),
                                                               engine_response.put()))) {
            waiting.args->put_Response(engine_response.get());
        }
    }
    if (waiting.deferral) waiting.deferral->Complete();
}

std::string SchemeRequests::served(std::string url) const {
    for (const std::string& word : m_words) url = served_url(url, word, m_https);
    return url;
}

}  // namespace quelmira::window::win32::webview2
