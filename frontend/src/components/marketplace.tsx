// The marketplace section of the Plugins and Skills views: the market's
// address (left empty for the market the settings name), its entries with
// their author and description, and an install button for each entry not
// installed yet. `kind` names the view's own classes ("plugin-market",
// "skill-name", …); the view adds what its entries show beyond the common
// ones. The busy marks are the view's: "market" while the listing loads,
// "market:<id>" while an entry installs.
import type { ComponentChildren } from "preact";
import { useState } from "preact/hooks";
import type { MarketEntry } from "../views/market_entry";

export interface MarketplaceProps<T extends MarketEntry> {
  kind: "plugin" | "skill";
  title: string;
  emptyText: string;
  items: T[];
  loaded: boolean;
  busy: Partial<Record<string, boolean>>;
  load(url: string): void;
  install(item: T): void;
  // The entry's shown name (its name unless given), what follows it, what
  // follows the description, and whether it cannot be installed.
  entryName?(item: T): string;
  afterName?(item: T): ComponentChildren;
  afterDescription?(item: T): ComponentChildren;
  refused?(item: T): boolean;
}

export function Marketplace<T extends MarketEntry>(props: MarketplaceProps<T>) {
  const { kind, busy } = props;
  const [url, setUrl] = useState("");
  return (
    <section class={`${kind}-market`}>
      <h3>{props.title}</h3>
      <form onSubmit={(event) => { event.preventDefault(); props.load(url); }}>
        <input type="text" aria-label="市场地址" placeholder="留空使用默认市场" value={url}
               onInput={(event) => setUrl(event.currentTarget.value)} />
        <button type="submit" disabled={busy.market === true}>{busy.market ? "加载中…" : "加载市场"}</button>
      </form>
      {props.loaded && props.items.length === 0 && <p class="muted">{props.emptyText}</p>}
      <ul class={`${kind}-market-list`}>
        {props.items.map((item) => (
          <li key={item.id} data-market={item.id}>
            <span class={`${kind}-name`}>{props.entryName ? props.entryName(item) : item.name}</span>
            {props.afterName?.(item)}
            <span class="muted"> · {item.author}</span>
            <p class="muted">{item.description}</p>
            {props.afterDescription?.(item)}
            {item.installed ? <span class={`${kind}-mark`}>已安装</span> : (
              <button type="button" disabled={busy[`market:${item.id}`] === true || props.refused?.(item) === true}
                      onClick={() => props.install(item)}>
                {busy[`market:${item.id}`] ? "安装中…" : "安装"}
              </button>
            )}
          </li>
        ))}
      </ul>
    </section>
  );
}
