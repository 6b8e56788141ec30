#include "plugins/qolimiter/lv2/Lv2Plugin.h"

namespace qo::plugins::qolimiter::lv2
{

std::unique_ptr<Processor> createLv2Processor()
{
    return std::make_unique<Processor>();
}

} // namespace qo::plugins::qolimiter::lv2
