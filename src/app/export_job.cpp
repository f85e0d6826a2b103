#include "app/export_job.h"

namespace quarnel {

std::string ASCNAME(const std::string& itchange) {
  auto whereit = itchange.find('.');
  if (whereit != std::string::npos) return itchange.substr(0, whereit + 1) + "ASC";
  return itchange + ".asc";
}

}  // namespace quarnel
