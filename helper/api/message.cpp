/*
 * Builds the JSON replies of the API, and every one of them is marked for CORS.
 */
#include "api/message.hpp"

namespace ravik::api {

Response jsonReply(int status, const json::Object& value) {
  Response r;
  r.status = status;
  r.contentType = "application/json";
  r.body = json::serialize(value);
  r.cors = true;
  return r;
}

// The reply is an object with one member, e.g. {"error":"unbekannt"}.
Response errorReply(int status, std::string_view text) {
  return jsonReply(status, {{"error", text}});
}

}  // namespace ravik::api
