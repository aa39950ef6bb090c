// The DDE client conversation over the session's DDE servers.
#include "platform/components/DdeMan.h"

bool TDdeClientConv::SetLink(const std::string& service, const std::string& topic) {
  CloseLink();
  service_ = service;
  topic_ = topic;
  return OpenLink();
}

bool TDdeClientConv::OpenLink() {
  CloseLink();
  if (service_.empty() || topic_.empty()) return false;
  link_ = vandrel::DdeConnect(service_, topic_);
  if (!link_ && !serviceApplication_.empty() && !started_) {
    // A program that did not bring its service up once is not started again by this conversation.
    started_ = true;
    if (vandrel::DdeStartServiceApplication(serviceApplication_, service_))
      link_ = vandrel::DdeConnect(service_, topic_);
  }
  return link_.has_value();
}

std::optional<std::string> TDdeClientConv::RequestData(const std::string& item) {
  if (!link_) return std::nullopt;
  return vandrel::DdeRequest(*link_, item);
}
