// An entry of a marketplace (the plugin market, the skill market) as both
// registries list it, and the payload that asks for a market's listing: the
// address typed in, or none for the market the settings name.
import { members, textOf } from "./channel_call";

export interface MarketEntry {
  id: string;
  name: string;
  author: string;
  description: string;
  repo: string;
  installed: boolean;
}

export function readMarketEntry(value: unknown): MarketEntry {
  const item = members(value);
  return {
    id: textOf(item.id),
    name: textOf(item.name),
    author: textOf(item.author),
    description: textOf(item.description),
    repo: textOf(item.repo),
    installed: item.installed === true,
  };
}

export function marketListing(url: string): { url?: string } {
  return url.trim() ? { url } : {};
}
