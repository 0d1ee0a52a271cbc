/*
 * Decides from a parsed header whether an HTTP request is acceptable, and builds the text of the
 * answers. The limits set on the parser before reading come back as parser errors, which are
 * mapped to a status; the remaining checks read the parser's message and so need the header to be
 * complete. In both kinds of check zero means there is nothing to refuse.
 */
#include "http_framing.h"

#include <boost/beast/core/string.hpp>
#include <boost/beast/http/rfc7230.hpp>

#include <iterator>

namespace verifyd {
namespace {

using boost::beast::iequals;

// 0 when the Transfer-Encoding fields are absent or say just "chunked".
int TransferCodingStatus(const http::request<http::string_body>& request) {
  const auto [first, last] = request.equal_range(http::field::transfer_encoding);
  if (first == last) return 0;
  if (request.count(http::field::content_length) != 0) return 400;  // two framings: no safe choice
  int chunked = 0;
  int others = 0;
  bool lastIsChunked = false;
  // Repeated fields are read as one list, so the flag carries over between them. "gzip" followed
  // by "chunked" ends with one of each and gives 501; "chunked, gzip" gives 400.
  for (auto field = first; field != last; ++field) {
    const http::opt_token_list codings(field->value());
    if (!http::validate_list(codings)) return 400;
    for (const auto coding : codings) {
      lastIsChunked = iequals(coding, "chunked");
      ++(lastIsChunked ? chunked : others);
    }
  }
  if (chunked != 1 || !lastIsChunked) return 400;  // the body's end could not be found
  return others == 0 ? 0 : 501;
}

// An absent field leaves the loop unentered and counts as identity.
bool IsIdentityOnly(const http::request<http::string_body>& request) {
  const auto [first, last] = request.equal_range(http::field::content_encoding);
  for (auto field = first; field != last; ++field) {
    for (const auto coding : http::token_list(field->value())) {
      if (!iequals(coding, "identity")) return false;
    }
  }
  return true;
}

}  // namespace

void Configure(RequestParser& parser, const Limits& limits) {
  // The parser takes a 32-bit limit, so `maxHeaderBytes` must fit in one.
  parser.header_limit(static_cast<std::uint32_t>(limits.maxHeaderBytes));
  parser.body_limit(limits.maxBodyBytes);
}

int StatusForParseError(const RequestParser& parser, const boost::system::error_code& error) {
  // Error numbers have meaning only within their category; a socket error could share a value with
  // one of the cases below.
  if (error.category() != http::make_error_code(http::error::end_of_stream).category()) return 0;
  switch (static_cast<http::error>(error.value())) {
    case http::error::end_of_stream:
    case http::error::partial_message:
      return 0;
    case http::error::header_limit:
      return 431;
    case http::error::buffer_overflow:
      // Once the header is done, its size can no longer be the cause.
      return parser.is_header_done() ? 400 : 431;
    case http::error::body_limit:
      return 413;
    default:
      return 400;
  }
}

// The order settles which status wins: bad framing sent to an unknown path gets 400, not 404.
int Screen(const RequestParser& parser, const Limits& limits) {
  const auto& request = parser.get();
  if (static_cast<size_t>(std::distance(request.begin(), request.end())) > limits.maxHeaderFields) return 431;
  if (const int status = TransferCodingStatus(request); status != 0) return status;
  if (!IsIdentityOnly(request)) return 415;
  const auto expect = request.find(http::field::expect);
  if (expect != request.end() && !iequals(expect->value(), "100-continue")) return 417;
  const auto target = request.target();
  // Without a '?' the find returns npos and the whole target is compared. A query is ignored, but
  // a trailing slash gives 404.
  if (View(target.substr(0, target.find('?'))) != kVerifyPath) return 404;
  if (request.method() != http::verb::post) return 405;
  return 0;
}

bool WantsContinue(const RequestParser& parser) {
  const auto& request = parser.get();
  const auto expect = request.find(http::field::expect);
  // Version 11 is HTTP/1.1; a 1.0 client gets no interim answer.
  return request.version() == 11 && expect != request.end() && iequals(expect->value(), "100-continue");
}

std::string Response(int status, std::string_view body, bool close) {
  close = close || status != 200;
  std::string text = "HTTP/1.1 " + std::to_string(status) + " ";
  text += View(http::obsolete_reason(static_cast<http::status>(status)));
  text += "\r\nContent-Type: text/plain; charset=windows-1252\r\nContent-Length: ";
  // Counts bytes, so `body` must already be in the charset named above.
  text += std::to_string(body.size());
  text += close ? "\r\nConnection: close\r\n\r\n" : "\r\n\r\n";
  text += body;
  return text;
}

std::string RefusalBody(int status) {
  std::string text(View(http::obsolete_reason(static_cast<http::status>(status))));
  return text + "\r\n";
}

}  // namespace verifyd
