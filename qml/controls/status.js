.pragma library

// Colour names for the values the settings pages show ("green", "red", "amber", "grey", or ""
// for the page's plain colour; Theme.statusColor turns a name into a colour), and the checks
// the technician's typing must pass before anything goes to a service.

// The validation service's status, and the reason beside it.
function validator(status) {
    switch (status) {
    case "offline":
        return "red"
    case "init":
    case "out-of-service":
    case "degraded":
        return "amber"
    }
    return "green"
}

// A diagnostics result: not tested yet, passed, failed, or anything in between ("MISSING").
function diagnostic(value) {
    var text = value === undefined || value === null ? "" : String(value)
    if (text === "")
        return "grey"
    if (text === "OK")
        return "green"
    if (text.indexOf("ERROR") >= 0)
        return "red"
    return "amber"
}

function connectionState(state) {
    if (state === "Connected")
        return "green"
    if (state === "Disconnected")
        return "red"
    return "amber"
}

function connectivity(value) {
    if (value === "Full")
        return "green"
    if (value === "Portal" || value === "Limited")
        return "amber"
    return "red"
}

function update(status) {
    switch (status) {
    case "Disconnected":
        return "red"
    case "Ready to install":
        return "green"
    case "Downloading":
    case "Installing":
        return "amber"
    }
    return ""
}

// Four numbers 0 to 255 joined by dots, none with a leading zero ("10.0.0.1", not "10.0.0.01").
var dottedIPv4 = /^(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])(\.(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])){3}$/

function isIPv4(text) {
    return typeof text === "string" && dottedIPv4.test(text)
}

// What an address field may hold at all: nothing, or a dotted address.
function isEmptyOrIPv4(text) {
    return text === "" || isIPv4(text)
}

// The first reason the ethernet settings cannot be saved, or "" when they can. Only a manual
// configuration is checked: in "auto" mode the service chooses the addresses itself.
function ethernetFailure(mode, address, netmask, gateway, dns0, dns1) {
    if (mode !== "manual")
        return ""
    if (address === "")
        return "IPv4 address cannot be empty in 'manual' mode"
    if (netmask === "")
        return "IPv4 netmask cannot be empty in 'manual' mode"
    if (!isIPv4(address))
        return "IPv4 address is not a valid IP address"
    if (!isIPv4(netmask))
        return "IPv4 netmask is not a valid IP address"
    if (!isEmptyOrIPv4(gateway))
        return "IPv4 gateway is not a valid IP address"
    if (!isEmptyOrIPv4(dns0))
        return "IPv4 DNS #0 is not a valid IP address"
    if (!isEmptyOrIPv4(dns1))
        return "IPv4 DNS #1 is not a valid IP address"
    return ""
}

// The on-board unit's broker as the validation service keeps it: scheme, optional user and
// password, host and optional port, nothing after. "mqtt://user:secret@10.0.0.2:1883".
var brokerUrl = /^[A-Za-z][A-Za-z0-9+.-]*:\/\/([^\s\/@]+@)?([A-Za-z0-9._-]+|\[[0-9A-Fa-f:.]+\])(:([0-9]{1,5}))?\/?$/

function isBrokerUrl(text) {
    var match = brokerUrl.exec(text)
    return match !== null && (match[4] === undefined || parseInt(match[4], 10) <= 65535)
}
