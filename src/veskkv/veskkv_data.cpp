#include "veskkv/veskkv_data.h"

std::string VeskkvData::GetDataValue(const std::string &, const std::string &, const std::string &)
{
    return std::string();
}

bool VeskkvData::SetDataValue(const std::string &, const std::string &, const std::string &,
                              const std::string &)
{
    return false;
}
