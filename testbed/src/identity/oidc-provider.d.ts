// The package ships no type declarations; these cover what the identity stand-in uses.
declare module 'oidc-provider' {
  import type { IncomingMessage, ServerResponse } from 'node:http';

  export interface KoaContextLike {
    path: string;
    method: string;
    status: number;
    body: unknown;
    oidc: {
      route?: string;
      params: Record<string, string | undefined>;
      client?: { clientId: string; grantTypeAllowed(type: string): boolean };
    };
  }

  export interface TokenModel {
    jti: string;
    accountId: string;
    clientId: string;
    grantId: string;
    sessionUid?: string;
    consumed?: unknown;
    expiration: number;
    resourceServer?: unknown;
    save(): Promise<string>;
    destroy(): Promise<void>;
  }

  export interface GrantModel {
    jti: string;
    accountId: string;
    addOIDCScope(scope: string): void;
    addResourceScope(resource: string, scope: string): void;
    save(): Promise<string>;
    destroy(): Promise<void>;
  }

  export interface InteractionDetails {
    uid: string;
    prompt: { name: string; details: Record<string, unknown> };
    params: Record<string, string | undefined>;
  }

  export class Provider {
    constructor(issuer: string, configuration: Record<string, unknown>);
    callback(): (req: IncomingMessage, res: ServerResponse) => void;
    use(middleware: (ctx: KoaContextLike, next: () => Promise<void>) => Promise<void>): void;
    registerGrantType(
      name: string,
      handler: (ctx: KoaContextLike, next: () => Promise<void>) => Promise<void>,
      params?: string[],
    ): void;
    interactionDetails(req: IncomingMessage, res: ServerResponse): Promise<InteractionDetails>;
    interactionFinished(
      req: IncomingMessage,
      res: ServerResponse,
      result: Record<string, unknown>,
      options?: { mergeWithLastSubmission?: boolean },
    ): Promise<void>;
    on(event: string, listener: (...args: unknown[]) => void): void;
    Grant: {
      new (fields: { accountId: string; clientId: string }): GrantModel;
      find(id: string): Promise<GrantModel | undefined>;
    };
    AccessToken: {
      new (fields: Record<string, unknown>): TokenModel;
    };
    RefreshToken: {
      new (fields: Record<string, unknown>): TokenModel;
      find(
        value: string,
        options?: { ignoreExpiration?: boolean },
      ): Promise<TokenModel | undefined>;
    };
    Session: {
      findByUid(uid: string): Promise<{ destroy(): Promise<void> } | undefined>;
    };
    ResourceServer: new (identifier: string, info: Record<string, unknown>) => unknown;
  }
  export default Provider;
}
