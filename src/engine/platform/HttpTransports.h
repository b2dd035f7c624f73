#pragma once
// The platform's HTTP transport for the online services: libcurl on the desktop (CurlTransport.h), the
// page's fetch in the browser (FetchTransport.cpp).

#include "engine/services/HttpTransport.h"

#include <memory>

namespace bl::platform {

std::unique_ptr<services::HttpTransport> MakeHttpTransport();

} // namespace bl::platform
