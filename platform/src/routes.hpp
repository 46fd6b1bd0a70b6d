#pragma once
// The groups of endpoints the service answers; each installs itself on a router.
#include <filesystem>

#include "router.hpp"
#include "store.hpp"

namespace tarsel::platform {

struct ProxyConfig;

// /api/projects, /api/projects/{id}/tasks|agents, /api/tasks/{id}, /api/agents/{id}
void add_work_routes(Router& router, Store& store);
// /api/me/credits, /api/byok
void add_account_routes(Router& router, Store& store);
// /api/proxy, /api/proxy/transcribe
void add_proxy_routes(Router& router, Store& store, const ProxyConfig& config);
// /login, /logout, /settings, /download
void add_web_pages(Router& router, Store& store, const std::filesystem::path& downloads);
// /api/updates/{target}/{arch}/{current_version}
// A manifest may leave out its signature when its url is "/download/<file>" and the
// signature file "<file>.minisig" was published beside the package in `downloads`.
void add_update_feed(Router& router, const std::filesystem::path& manifests, const std::filesystem::path& downloads);

}  // namespace tarsel::platform
