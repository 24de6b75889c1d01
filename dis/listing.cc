// Placeholder until the listing writer lands.
namespace pixdis {}
