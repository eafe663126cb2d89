import { useEffect, useState } from 'react';
import type { ApiRequest } from '../../media/playback/requestFn';
import { objectClassTable } from './stripLoader';

// The appliance's class names, read once the link is up; empty until they arrive.
export function useObjectClasses(api: ApiRequest, ready: boolean): ReadonlyMap<number, string> {
  const [table, setTable] = useState<ReadonlyMap<number, string>>(() => new Map());
  useEffect(() => {
    if (!ready) return;
    let alive = true;
    void objectClassTable(api).then((t) => alive && setTable(t));
    return () => {
      alive = false;
    };
  }, [api, ready]);
  return table;
}
