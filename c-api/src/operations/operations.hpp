// Every operation type of the catalogue.
#pragma once

#include "operations/boreholes.hpp"
#include "operations/layers.hpp"
#include "operations/logs.hpp"
#include "operations/translations.hpp"
#include "operations/exports.hpp"
