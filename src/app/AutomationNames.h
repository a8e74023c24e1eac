#pragma once

// How controllers find the program on the session bus. The two identifiers
// never change: scripts may have stored them.
namespace AutomationNames {

constexpr const char kBusName[] = "Pemtar.Application";
constexpr const char kFactoryPath[] = "/Pemtar/Application";
constexpr const char kFactoryInterface[] = "Pemtar.Application.Factory";
// The objects' own interface has no methods and no properties; Release sits
// on an interface of its own, as a reference count sits apart from dispatch.
constexpr const char kObjectInterface[] = "Pemtar.Application";
constexpr const char kReferenceInterface[] = "Pemtar.Application.Reference";

constexpr const char kClassId[] = "{E4C246F5-BB7F-4761-B873-6A3CC039DD0D}";
constexpr const char kInterfaceId[] = "{11B1B9DF-91DC-4D13-99C9-178B0387B473}";

}  // namespace AutomationNames
