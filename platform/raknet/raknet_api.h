// Visibility of the RakNet stand-in's exported classes and functions.
#pragma once

#define RAKNET_API __attribute__((visibility("default")))
