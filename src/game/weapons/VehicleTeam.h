// VehicleTeam: what a vehicle tells the weapons about its side. A vehicle's behaviour implements it; a
// vehicle that tells no team is nobody's enemy, so stray fire on it does nothing.
#pragma once

#include <string>

namespace sk {

class VehicleTeam {
public:
    virtual ~VehicleTeam() = default;
    virtual std::string vehicleTeam() const = 0;
};

}  // namespace sk
