/*
 * Runs civetweb behind one handler: each request is copied into plain strings, passed to the
 * handler, and its answer written back on the same server thread. The heap-allocated Impl is the
 * pointer civetweb gives back to both callbacks, so it must stay put until mg_stop has returned.
 * Several requests can be in progress at once and share the handler and body limit, which are set
 * before the library starts and then only read. Every response closes its connection.
 */
#include "platform/http_server.h"

#include <civetweb.h>

#include <algorithm>
#include <cctype>
#include <mutex>

namespace mx {
namespace {

// The cast to unsigned char matters: tolower is undefined for negative values, which bytes from
// 128 up become where char is signed.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

const char* reason(int status) {
    const char* text = mg_get_response_code_text(nullptr, status);
    return text ? text : "";
}

// The first failed write is remembered, so later calls answer false without touching the
// connection again. An empty piece succeeds early, because a write of zero bytes would otherwise
// count as a lost client.
class ConnectionWriter : public StreamWriter {
public:
    explicit ConnectionWriter(mg_connection* c) : c_(c) {}
    bool Write(std::string_view bytes) override {
        if (gone_) return false;
        if (bytes.empty()) return true;
        gone_ = mg_write(c_, bytes.data(), bytes.size()) <= 0;
        return !gone_;
    }

private:
    mg_connection* c_;
    bool gone_ = false;
};

// One library start for the process, however many servers a test starts.
void initLibrary() {
    static std::once_flag once;
    std::call_once(once, [] { mg_init_library(0); });
}

}  // namespace

std::string HttpRequest::Header(const std::string& lowerName) const {
    auto it = headers.find(lowerName);
    return it == headers.end() ? std::string() : it->second;
}

struct HttpServer::Impl {
    HttpHandler handler;
    size_t maxBody = 0;
    mg_context* ctx = nullptr;
    // Guarded by logMutex, since server threads can log while another thread reads it; each
    // message replaces the one before.
    std::string lastLogLine;
    std::mutex logMutex;

    static int onRequest(mg_connection* conn, void* data) {
        return static_cast<Impl*>(data)->serve(conn);
    }

    static int onLog(const mg_connection* conn, const char* message) {
        // The library's own complaints (a refused TLS handshake, a bad request line) are
        // kept for a failed start's report and otherwise dropped: they are the network's.
        const mg_context* ctx = mg_get_context(conn);
        if (auto* self = ctx ? static_cast<Impl*>(mg_get_user_data(ctx)) : nullptr) {
            std::lock_guard<std::mutex> lock(self->logMutex);
            self->lastLogLine = message;
        }
        // A nonzero answer tells civetweb the message is dealt with, so it does not log it itself.
        return 1;
    }

    int serve(mg_connection* conn) {
        const mg_request_info* info = mg_get_request_info(conn);
        HttpRequest request;
        request.method = info->request_method ? info->request_method : "";
        // The path as sent: the library's decoded and "cleaned" forms would let two spellings
        // reach one route; the web view matches exact paths only.
        std::string uri = info->local_uri_raw ? info->local_uri_raw : "";
        request.path = uri;
        request.query = info->query_string ? info->query_string : "";
        for (int i = 0; i < info->num_headers; ++i)
            request.headers[lower(info->http_headers[i].name)] = info->http_headers[i].value;
        request.remoteAddress = info->remote_addr;
        // A declared length over the limit skips reading altogether. A request without a length
        // reports -1, passes this test and is bounded by the loop below. The handler is called
        // either way and sees bodyTooLarge.
        if (info->content_length > static_cast<long long>(maxBody)) {
            request.bodyTooLarge = true;
        } else {
            char buffer[1024];
            int n;
            while ((n = mg_read(conn, buffer, sizeof buffer)) > 0) {
                // Checked before appending, so the body never exceeds maxBody: with 4096, four
                // full reads of 1024 fit, and one more byte sets the flag, leaving those 4096 in
                // place.
                if (request.body.size() + static_cast<size_t>(n) > maxBody) {
                    request.bodyTooLarge = true;
                    break;
                }
                request.body.append(buffer, static_cast<size_t>(n));
            }
        }
        HttpResponse response = handler(request);
        std::string head =
            "HTTP/1.1 " + std::to_string(response.status) + " " + reason(response.status) + "\r\n";
        head += "Content-Type: " + response.contentType + "\r\n";
        for (const auto& [name, value] : response.headers) head += name + ": " + value + "\r\n";
        if (response.stream) {
            head += "Connection: close\r\n\r\n";
            ConnectionWriter writer(conn);
            // If the client is already gone when the head is sent, the stream callback is never
            // called. The writer lives on this stack frame, so the callback must not keep it.
            if (writer.Write(head)) response.stream(writer);
            return response.status;
        }
        head += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
        head += "Connection: close\r\n\r\n";
        mg_write(conn, head.data(), head.size());
        // HEAD gets the same Content-Length as GET would, but no body.
        if (request.method != "HEAD" && !response.body.empty())
            mg_write(conn, response.body.data(), response.body.size());
        return response.status;
    }
};

HttpServer::~HttpServer() { Stop(); }

std::unique_ptr<HttpServer> HttpServer::Start(const HttpServerOptions& options, HttpHandler handler,
                                              std::string& why) {
    initLibrary();
    std::unique_ptr<HttpServer> server(new HttpServer());
    server->impl_ = std::make_unique<Impl>();
    Impl& impl = *server->impl_;
    impl.handler = std::move(handler);
    impl.maxBody = options.maxBody;
    const std::string ports = options.address + ":" + std::to_string(options.port);
    // At least two threads: a setting of 1, 0 or less becomes 2.
    const std::string threads = std::to_string(std::max(options.threads, 2));
    std::vector<const char*> settings = {
        "listening_ports", ports.c_str(), "num_threads", threads.c_str(),
        // Requests are small: a header block of 8 KiB is plenty, and one that takes longer
        // than ten seconds to arrive is dropped.
        "max_request_size", "8192", "request_timeout_ms", "10000", "enable_keep_alive", "no",
        "enable_directory_listing", "no"};
    settings.push_back(nullptr);
    mg_callbacks callbacks{};
    callbacks.log_message = &Impl::onLog;
    impl.ctx = mg_start(&callbacks, &impl, settings.data());
    if (!impl.ctx) {
        std::lock_guard<std::mutex> lock(impl.logMutex);
        why = "cannot listen on " + ports +
              (impl.lastLogLine.empty() ? std::string() : ": " + impl.lastLogLine);
        while (!why.empty() && (why.back() == '\n' || why.back() == '\r')) why.pop_back();
        return nullptr;
    }
    mg_set_request_handler(impl.ctx, "/", &Impl::onRequest, &impl);
    mg_server_port found[4];
    const int count = mg_get_server_ports(impl.ctx, 4, found);
    // With port 0 the system picks one, so the real number is asked of the library.
    server->port_ = count > 0 ? found[0].port : options.port;
    return server;
}

// Clearing ctx makes a second call do nothing, as when the destructor follows an explicit Stop or
// a failed start.
void HttpServer::Stop() {
    if (impl_ && impl_->ctx) {
        mg_stop(impl_->ctx);
        impl_->ctx = nullptr;
    }
}

}  // namespace mx
