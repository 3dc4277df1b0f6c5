// The QRZ routes: POST /qrz forwards an XML data query, POST /qrzlog uploads one ADIF record
// and POST /qrzfetch fetches logbook records. Each request runs on its own; nothing is shared.
#pragma once
#include <string>

#include "api/message.hpp"
#include "api/server.hpp"
#include "json/value.hpp"

namespace ravik::qrz {

// Base addresses of the two services, without the paths the routes append.
struct Endpoints {
  std::string xml;  // + "/xml/current/"
  std::string log;  // + "/api"
};

// RAVIK_QRZ_XML_URL and RAVIK_QRZ_LOG_URL, or the public services; read once.
const Endpoints& endpoints();

json::Object qrzXML(const json::Object& request, const Endpoints& at);
json::Object qrzLogInsert(const json::Object& request, const Endpoints& at);
json::Object qrzLogFetch(const json::Object& request, const Endpoints& at);

api::Response postQrz(api::Server&, const api::Request& req);
api::Response postQrzLog(api::Server&, const api::Request& req);
api::Response postQrzFetch(api::Server&, const api::Request& req);

}  // namespace ravik::qrz
