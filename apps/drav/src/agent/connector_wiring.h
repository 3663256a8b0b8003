#pragma once
// Fills the connector code's slots with the key store; run once at start-up, before any
// connector thread.
namespace drav::agent {

void install_connector_hooks();

}  // namespace drav::agent
