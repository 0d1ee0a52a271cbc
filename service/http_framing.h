// What verifyd accepts on the wire, free of sockets: the request parser's limits, the checks made
// once a request's header is in, and the answer's bytes. The server and the fuzz target share it.
#pragma once

#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>

#include <cstddef>
#include <string>
#include <string_view>

namespace verifyd {

namespace http = boost::beast::http;
using RequestParser = http::request_parser<http::string_body>;

struct Limits {
  size_t maxBodyBytes = size_t{64} << 20;  // the decoded body, however it is framed
  size_t maxHeaderBytes = 16 * 1024;       // request line and header fields
  size_t maxHeaderFields = 100;
};

// Beast's own string view as the standard one.
inline std::string_view View(boost::beast::string_view text) {
  return {text.data(), text.size()};
}

// The path verifyd answers.
inline constexpr std::string_view kVerifyPath = "/sincertificados";

// Sets the parser's limits for one request.
void Configure(RequestParser& parser, const Limits& limits);

// The status to refuse a request with when the parser stops with `error`, or 0 when the error
// is no fault of framing (the peer went away, a deadline passed) and the connection just ends.
int StatusForParseError(const RequestParser& parser, const boost::system::error_code& error);

// Once the header is in: 0 when the request may go on to its body, else the status to refuse it
// with. Refused: more fields than allowed (431), Content-Length together with Transfer-Encoding or
// a coding list that does not end in one "chunked" (400), any other transfer coding (501), a
// Content-Encoding other than identity (415), an expectation other than 100-continue (417),
// another path (404) or method (405). (The parser itself refuses HTTP versions but 1.0 and 1.1.)
int Screen(const RequestParser& parser, const Limits& limits);

// Whether the client waits for "100 Continue" before sending its body.
bool WantsContinue(const RequestParser& parser);

// The interim answer that lets such a client send its body.
inline constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";

// A whole answer, header and body, to be sent in one write. Every status but 200 ends the
// connection, and so does `close`.
std::string Response(int status, std::string_view body, bool close);

// The body verifyd sends with a refusal: the reason phrase and CR LF.
std::string RefusalBody(int status);

}  // namespace verifyd
