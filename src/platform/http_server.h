#pragma once
// An HTTP server for the web view, over civetweb (Debian's libcivetweb): it listens on one
// address (plain HTTP: TLS is a reverse proxy's in front of it) and hands every request to one
// handler, on the server's own threads.  Nothing of the server is seen above this interface: a
// request is its method, path, query, the headers the web view reads and a body cut to a limit; a
// response is a status, headers and a body, or a stream of pieces written until the handler's
// writer says no more (server-sent events).  The server serves no files of its own.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace mx {

struct HttpRequest {
    std::string method;  // "GET", "POST", ...
    std::string path;    // without the query, as sent (not decoded)
    std::string query;   // after "?", as sent
    /// The headers by lower-case name (the last one of a name sent twice).
    std::map<std::string, std::string> headers;
    std::string body;
    bool bodyTooLarge = false;  // the body was longer than the limit and was not read
    std::string remoteAddress;

    std::string Header(const std::string& lowerName) const;
};

/// Writes the pieces of a streamed response; false once the client has gone.
class StreamWriter {
public:
    virtual ~StreamWriter() = default;
    virtual bool Write(std::string_view bytes) = 0;
};

struct HttpResponse {
    int status = 200;
    std::string contentType = "text/plain; charset=utf-8";
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    /// Set for a streamed response: called after the headers, on the request's thread, until
    /// it returns.  The body above is not sent.
    std::function<void(StreamWriter&)> stream;
};

using HttpHandler = std::function<HttpResponse(const HttpRequest&)>;

struct HttpServerOptions {
    std::string address = "127.0.0.1";
    int port = 8080;  // 0: any free port (Port() tells which)
    int threads = 12;
    size_t maxBody = 4096;
};

class HttpServer {
public:
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    /// Starts listening; nullptr with `why` one line for the sysop when it cannot.
    static std::unique_ptr<HttpServer> Start(const HttpServerOptions& options, HttpHandler handler,
                                             std::string& why);
    /// The port it listens on.
    int Port() const { return port_; }
    /// Stops accepting and waits for the requests in progress (streams must have been told
    /// to end first).
    void Stop();

private:
    HttpServer() = default;
    struct Impl;
    std::unique_ptr<Impl> impl_;
    int port_ = 0;
};

}  // namespace mx
